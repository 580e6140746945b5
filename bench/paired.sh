# The member-facing programs and the paid visits against the floor (the plain C program that
# connects and runs one query), in paired runs: each program started as the web server starts it,
# alternating with the floor, its wall and CPU time as the median ratio of its pairs; beside them
# the statements one request sends, as the database server logged them, and how many of those
# repeat an earlier one. Sourced by bench/run, in its site and server, after the paid visits' part
# (which redeems the pending visits from the first on).
#   KIVO_BENCH_PAIRS  pairs per program (40)
. "$here/visits_data.sh"
pairs=${KIVO_BENCH_PAIRS:-40}
requests=$work/paired-requests.txt
# Pending visits not touched by the earlier parts: the credit and the surf step redeem from here on.
first_pair=50001

# statements <request line>: "<statements> <of them repeated>" of one request, run as the pairs
# run theirs (the same environment, the same client address).
statements() {
  printf '%s\n' "$1" >"$work/counted-request.txt"
  log_statements_on
  (cd "$site/cgi-bin" && MYSQL_UNIX_PORT=$work/db/sock "$build/bench-bin/bench-paired" --once "$work/counted-request.txt")
  db -e "SET GLOBAL general_log=OFF"
  db -B -N -e "SELECT COUNT(*), COUNT(*)-COUNT(DISTINCT argument) FROM mysql.general_log
               WHERE command_type IN ('Query','Execute') AND user_host LIKE 'kivo[kivo]%'"
}

# pair_lines <program> <first> <count> <code offset>: the requests that redeem pending visits.
pair_lines() {
  awk -v program="$1" -v first="$2" -v count="$3" -v offset="$4" 'BEGIN {
    for (n = first; n < first + count; n++)
      printf "%s\tsid=%d&vc=%d\t\t\n", program, n, (n * 7919 + offset) % 10000000 }'
}

# paired_row <label> <the counted request's line>: the requests file is already written.
paired_row() {
  local counts times
  counts=$(statements "$2")
  times=$(cd "$site/cgi-bin" && MYSQL_UNIX_PORT=$work/db/sock \
    "$build/bench-bin/bench-paired" "$pairs" bench-plain.cgi "$requests")
  printf '%-44s %6s %9s %11s %10s %9s\n' "$1" $counts $times
}

# simple <label> <program> <query> [cookie] [client address]
simple() {
  local line
  line=$(printf '%s\t%s\t%s\t%s' "$2" "$3" "${4:-}" "${5:-}")
  printf '%s\n' "$line" >"$requests"
  paired_row "$1" "$line"
}

echo "paired runs against the floor ($pairs pairs each; load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-44s %6s %9s %11s %10s %9s\n' "program" "stmts" "repeated" "wall/floor" "CPU/floor" "floor ms"
# The floor without OpenSSL's start, as the site's programs connect: a program's ratio to it is its
# ratio to the floor divided by this row's.
simple "the floor without OpenSSL's start" bench-lean.cgi ""
simple "kivo.cgi?page=Home" kivo.cgi "page=Home"
simple "kivo.cgi?page=Member_Area" kivo.cgi "page=Member_Area" "$member_cookie"
simple "kivo.cgi?page=Member_Earnings (1M credits)" kivo.cgi "page=Member_Earnings" "$member_cookie"
simple "kivo.cgi?page=Member_Earnings (5 credits)" kivo.cgi "page=Member_Earnings" "$quiet_cookie"
simple "kivo.cgi?page=Member_Referrals (10,000)" kivo.cgi "page=Member_Referrals" "$member_cookie"
simple "kivosignup.cgi (the form step)" kivosignup.cgi "op=0&ut=0&Referrer=member1" "" 10.250.0.1
simple "kivologin.cgi (a member's login)" kivologin.cgi "op=0&ut=0&id=$member&pass=$member_password&url=%2F"
simple "kivomsgbox.cgi (a mail)" kivomsgbox.cgi "msg=$mail&ut=0&tt=1" "$member_cookie"
simple "kivopayout.cgi (an accepted payout)" kivopayout.cgi "payout=10&type=PayPal" "$member_cookie"
simple "kivoclick.cgi (a paid click)" kivoclick.cgi "id=benchshow&type=ptc" "$member_cookie"
simple "kivoshowad.cgi (a show)" kivoshowad.cgi "op=0&ptc=benchshow&type=html&aff=$member"
simple "kivoshowad.cgi (a click)" kivoshowad.cgi "op=1&ptc=benchshow&type=html&aff=$member"
simple "kivoautosurf.cgi (the frameset)" kivoautosurf.cgi ""
simple "kivo01.cgi (the statistics, 1M clicks)" kivo01.cgi "$admin_pair"
simple "kivonvcrdtm.cgi (a surf's first step)" kivonvcrdtm.cgi "" "$member_cookie"
# Each credit and surf step redeems a pending visit of its own: the counted request first.
pair_lines kivocrdt.cgi $((first_pair + 1)) "$pairs" 0 >"$requests"
paired_row "kivocrdt.cgi (a credit, three upline levels)" "$(pair_lines kivocrdt.cgi "$first_pair" 1 0)"
pair_lines kivonvcrdt.cgi $((first_pair + 1)) "$pairs" 13 >"$requests"
paired_row "kivonvcrdt.cgi (a surf step with its credit)" "$(pair_lines kivonvcrdt.cgi "$first_pair" 1 13)"
echo "(goal: wall/floor at most 1.5, CPU/floor at most 1.2; the referrals page at most 3)"
echo
