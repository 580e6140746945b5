# The members and advertisers pages over the large site, as the administrator: their time per
# request, requests per second, the plans of every statement they run, and one tie-up of every
# upline chain. Sourced by bench/run, which gives the server, the site folder, its helpers and the
# administrator's session.
add_programs "$site" "$build/cgi-bin/kivo00.cgi" "$build/cgi-bin/kivo08.cgi" "$build/cgi-bin/kivo09.cgi"
admin_referer="Referer: http://127.0.0.1:$port/cgi-bin/kivo00.cgi"
# The session of the configuration pages.
pair=$admin_pair

# Sign-ups of a quarter of an hour, some hours back: around member125's, which the large site
# made 125 minutes before it was made, however long the parts before this one took.
window() { db -B -N -e "SELECT REPLACE(Signup_Time $1, ' ', '%20') FROM KIVO_Members WHERE Username='member125'"; }
window_start=$(window "- INTERVAL 10 MINUTE")
window_end=$(window "+ INTERVAL 5 MINUTE")
search="/cgi-bin/kivo08.cgi?$pair&Op=SEARCH_FOR_USERS&SEARCH_FOR_USERS=YES"
# name|path|a text the page must show
accounts_pages=(
  "members: main view|/cgi-bin/kivo08.cgi?$pair|Users admin"
  "members: a member's form|/cgi-bin/kivo08.cgi?$pair&Op=EDIT_USER_DETAILS&USER=member12345|member12345@example.com"
  "members: a member's report|/cgi-bin/kivo08.cgi?$pair&Op=VIEW_USER_STATS&USER=member77|Current cash"
  "members: search by number|$search&SEARCH_BY_NUMBER=YES&NUMBER_TO_SEARCH=4242|member4242"
  "members: search by status|$search&SEARCH_BY_STATUS=YES&STATUS_TO_SEARCH=3|vacation"
  "members: search by type|$search&SEARCH_BY_USER_TYPE=YES&USER_TYPE_TO_SEARCH=gold|member10009"
  "members: search by sign-up time|$search&SEARCH_BY_SIGNUP_TIME=YES&SIGNUP_TIME_START_TO_SEARCH=$window_start&SIGNUP_TIME_END_TO_SEARCH=$window_end|member125"
  "advertisers: list|/cgi-bin/kivo09.cgi?$pair|advertiser100"
  "advertisers: statistics|/cgi-bin/kivo09.cgi?$pair&Op=VIEW_ADVERTISER_STATS&ADVERTISER=advertiser7|campaign6"
)

printf '%-36s %14s %18s\n' "admin accounts pages" "requests/s" "one request (s)"
for entry in "${accounts_pages[@]}"; do
  IFS='|' read -r name path expected <<<"$entry"
  shown=$(fetch "$path" header="$admin_referer")
  grep -qF "$expected" <<<"$shown" || { echo "bench: $name does not show $expected"; exit 1; }
  one=$(for _ in 1 2 3 4 5; do fetch "$path" output=/dev/null write-out='%{time_total}\n' header="$admin_referer"; done |
    sort -n | sed -n 3p)
  printf '%-36s %14.0f %18.3f\n' "$name" "$(measure "$path" "$admin_referer")" "$one"
done
echo

# Every statement of one request of each page, explained.
log_statements_on
for entry in "${accounts_pages[@]}"; do
  IFS='|' read -r name path expected <<<"$entry"
  fetch "$path" header="$admin_referer" >/dev/null
done
explain_logged "$work/accounts-statements.sql" "the admin accounts pages" "ALL index range"
echo

# One tie-up of every chain of the 100,000 members (it changes the large site, so it runs last).
tie_up=$(fetch /cgi-bin/kivo08.cgi output=/dev/null write-out='%{time_total}' header="$admin_referer" \
  data="$pair&RESTORE_UPLINES=YES&RESTORE_OPTION=TIE_UP")
printf '%-36s %14s %18.3f\n\n' "members: tie up every upline chain" "" "$tie_up"
