# The paid visits' part of the benchmark, run by bench/run inside its site and server: a paid
# click as the logged member, a show on a member's site, and the credit program and an automatic
# surf step each redeeming a fresh pending visit per request; beside the plain C query of the same
# run. Then every consumed visit must have been credited exactly once, and every statement of
# those programs is explained.
. "$here/visits_data.sh"

click=/cgi-bin/kivoclick.cgi?id=benchshow\&type=ptc
show=/cgi-bin/kivoshowad.cgi?op=0\&ptc=benchshow\&type=html\&aff=$member
grep -q 'timer_frameset' <<<"$(fetch "$click" header="$cookie")" ||
  { echo "bench: the paid click gives no timer frameset"; exit 1; }
grep -q 'Bench show' <<<"$(fetch "$show")" || { echo "bench: the ad is not shown"; exit 1; }

# pending <table> <campaign column> <campaign>: the visits made beforehand still pending.
pending() { db -B -N -e "SELECT COUNT(*) FROM $1 WHERE $2='$3' AND Created<NOW()-INTERVAL 30 MINUTE"; }
visits_before=$(db -B -N -e "SELECT Visits FROM KIVO_PTS_Campaigns WHERE Name='benchsurf'")
# measure_pairs <program path> <code offset>
measure_pairs() {
  rate "$1" "$(wrk -t2 -c8 -d"${seconds}s" -s "$here/pairs.lua" "http://127.0.0.1:$port" -- "$1" "$2")"
}

click_rate=$(measure "$click" "$cookie")
show_rate=$(measure "$show")
credit_rate=$(measure_pairs /cgi-bin/kivocrdt.cgi 0)
surf_rate=$(measure_pairs /cgi-bin/kivonvcrdt.cgi 13)

printf '%-36s %14s %18s %8s\n' "paid visits" "requests/s" "of plain C query" "goal"
goal_row() {
  local share
  share=$(awk -v a="$2" -v b="$plain" 'BEGIN {printf "%.0f", 100*a/b}')
  printf '%-36s %14.0f %17s%% %7s%% %s\n' "$1" "$2" "$share" "$3" "$([ "$share" -ge "$3" ] && echo met || echo MISSED)"
}
goal_row "kivoclick.cgi: a paid click" "$click_rate" 60
goal_row "kivoshowad.cgi: an ad on a site" "$show_rate" 60
goal_row "kivocrdt.cgi: a credit, fresh pair" "$credit_rate" 40
goal_row "kivonvcrdt.cgi: a surf step" "$surf_rate" 40
echo

# Each consumed visit credited once: its statistics row and its counter, no more, no fewer.
consumed=$((100000 - $(pending KIVO_Timer_Verification Campaign benchclick)))
recorded=$(db -B -N -e "SELECT COUNT(*) FROM KIVO_PTC_Stats WHERE PTC='benchclick'")
counted=$(db -B -N -e "SELECT Clicks FROM KIVO_PTC_Campaigns WHERE Name='benchclick'")
echo "credit program: $consumed visits consumed, $recorded recorded, $counted counted"
[ "$consumed" -eq "$recorded" ] && [ "$consumed" -eq "$counted" ] || { echo "bench: a credit was lost or doubled"; exit 1; }
consumed=$((100000 - $(pending KIVO_Surf_Verification PTS benchsurf)))
recorded=$(db -B -N -e "SELECT COUNT(*) FROM KIVO_PTS_Stats WHERE PTS='benchsurf'")
counted=$(($(db -B -N -e "SELECT Visits FROM KIVO_PTS_Campaigns WHERE Name='benchsurf'") - visits_before))
echo "surf steps: $consumed visits consumed, $recorded recorded, $counted counted"
[ "$consumed" -eq "$recorded" ] && [ "$consumed" -eq "$counted" ] || { echo "bench: a surf credit was lost or doubled"; exit 1; }

# One request of each, its statements explained.
log_statements_on
fetch "$click" header="$cookie" >/dev/null
fetch "$show" >/dev/null
fetch "/cgi-bin/kivoshowad.cgi?op=1&ptc=benchshow&type=html&aff=$member" >/dev/null
fetch "/cgi-bin/kivocrdt.cgi?sid=99999&vc=$(((99999 * 7919) % 10000000))" >/dev/null
fetch "/cgi-bin/kivonvcrdt.cgi?sid=99999&vc=$(((99999 * 7919 + 13) % 10000000))" >/dev/null
fetch /cgi-bin/kivonvcrdtm.cgi header="$cookie" >/dev/null
explain_logged "$work/visit-statements.sql" "the paid click, the ads on sites, the credit and the surf" "ALL index"
echo
