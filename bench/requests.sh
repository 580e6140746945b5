# The site's requests that the benchmark times against the floor, each as the site's own page
# sends it (a change as its form posts it), with the texts its real answer holds: a refusal, an
# error page or a login page in its place stops the run. Sourced by bench/paired.sh and by the
# test that keeps this list working; they set beforehand:
#   site_url                  the site's address (its Site_URL)
#   member member_password    the logged member, his password and his login cookies
#   member_cookie quiet_cookie  (and a member of a few credits)
#   mail admin_pair           a mail of his inbox; the administrator's session pair
# A request line holds, separated by tabs: program, method, query string (GET) or form body
# (POST), cookie, client address, and the texts its answer must hold (bench-paired reads it).

# request <program> <method> <query or body> <cookie> <client address> <text the answer holds>...
request() { local IFS=$'\t'; printf '%s\n' "$*"; }

# form_value <text>: the text as a form sends it (every byte but letters and digits escaped).
form_value() {
  local text=$1 i c out=
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [[ $c == [A-Za-z0-9._~-] ]]; then out+=$c; else out+=$(printf '%%%02X' "'$c"); fi
  done
  printf '%s' "$out"
}

# The member's login as the login page's form posts it: its hidden fields, then his name, an empty
# address and his password. Its real answer sets the login cookies and leads to the member area.
login_form() {
  printf 'op=0&ut=0&url=%s&id=%s&email=&pass=%s' "$(form_value "$site_url/cgi-bin/kivo.cgi?page=Member_Area")" \
    "$(form_value "$member")" "$(form_value "$member_password")"
}
login_request() {
  request kivologin.cgi POST "$(login_form)" "" "" "Set-Cookie: KIVO_USER_PASSWORD=" \
    "Location: $site_url/cgi-bin/kivo.cgi?page=Member_Area"
}

# The pending visits of bench/visit_campaigns.sql, pair n of each kind: the credit program and the
# automatic surf each redeem one a request.
credit_request() { request kivocrdt.cgi GET "sid=$1&vc=$((($1 * 7919) % 10000000))" "" "" "Visit credited"; }
surf_credit_request() {
  request kivonvcrdt.cgi GET "sid=$1&vc=$((($1 * 7919 + 13) % 10000000))" "" "" "Refresh_NvCrdt()"
}

# The rows that each run of a request adds once, counted (the proof that a change was made, where
# its answer is the same either way).
member_payouts="SELECT COUNT(*) FROM KIVO_Requested_Payouts WHERE User='$member'"
member_sessions="SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='$member'"
pending_clicks="SELECT COUNT(*) FROM KIVO_Timer_Verification WHERE Campaign='benchshow'"
click_credits="SELECT COUNT(*) FROM KIVO_PTC_Stats WHERE PTC='benchclick'"
surf_credits="SELECT COUNT(*) FROM KIVO_PTS_Stats WHERE PTS='benchsurf'"

# timed_entry <label> <rows> <maker> <request>: an entry of timed_requests.
timed_entry() { printf '%s\x1f%s\x1f%s\x1f%s\n' "$@"; }

# timed_requests <headline|others>: the requests of that table, one a line, their fields separated
# by the unit separator (0x1F, which no field holds): label, the statement counting the rows each
# run adds once (or nothing), the function that makes run n's request when each run needs one of
# its own (or nothing), and the request line.
timed_requests() {
  if [ "$1" = headline ]; then
    timed_entry "the home page" "" "" "$(request kivo.cgi GET "page=Home" "" "" "<h2>Welcome</h2>")"
    timed_entry "the member area" "" "" "$(request kivo.cgi GET "page=Member_Area" "$member_cookie" "" "<h2>Member area</h2>")"
    timed_entry "a member's login" "$member_sessions" "" "$(login_request)"
    timed_entry "a paid click" "$pending_clicks" "" \
      "$(request kivoclick.cgi GET "id=benchshow&type=ptc" "$member_cookie" "" timer_frameset)"
    timed_entry "a credit (three upline levels)" "$click_credits" credit_request ""
    timed_entry "a surf credit (the automatic surf's step)" "$surf_credits" surf_credit_request ""
    return
  fi
  timed_entry "the floor without OpenSSL's start" "" "" "$(request bench-lean.cgi GET "" "" "" "Content-Type: text/plain")"
  timed_entry "Member_Earnings (1M credits)" "" "" \
    "$(request kivo.cgi GET "page=Member_Earnings" "$member_cookie" "" "<h2>Your earnings</h2>")"
  timed_entry "Member_Earnings (5 credits)" "" "" \
    "$(request kivo.cgi GET "page=Member_Earnings" "$quiet_cookie" "" "<h2>Your earnings</h2>")"
  timed_entry "Member_Referrals (10,000)" "" "" \
    "$(request kivo.cgi GET "page=Member_Referrals" "$member_cookie" "" "<h2>Your referrals</h2>")"
  # The way on to the sign-up's next page (the address to verify or the form, as the settings say)
  # keeps the referrer; a block list's refusal does not.
  timed_entry "kivosignup.cgi (the form step)" "" "" \
    "$(request kivosignup.cgi GET "op=0&ut=0&Referrer=member1" "" 10.250.0.1 "Location: " "&Referrer=member1")"
  timed_entry "kivomsgbox.cgi (a mail)" "" "" "$(request kivomsgbox.cgi GET "msg=$mail&ut=0&tt=1" "$member_cookie" "" "Dear $member")"
  timed_entry "kivopayout.cgi (an accepted payout)" "$member_payouts" "" \
    "$(request kivopayout.cgi POST "payout=10&type=PayPal" "$member_cookie" "" "Location: ")"
  timed_entry "kivoshowad.cgi (a show)" "" "" \
    "$(request kivoshowad.cgi GET "op=0&ptc=benchshow&type=html&aff=$member" "" "" "Bench show")"
  timed_entry "kivoshowad.cgi (a click)" "" "" \
    "$(request kivoshowad.cgi GET "op=1&ptc=benchshow&type=html&aff=$member" "" "" "Location: http://ads.example/benchshow")"
  timed_entry "kivoautosurf.cgi (the frameset)" "" "" "$(request kivoautosurf.cgi GET "" "" "" autosurf_frameset)"
  timed_entry "kivo01.cgi (the statistics, 1M clicks)" "" "" "$(request kivo01.cgi GET "$admin_pair" "" "" "Last 10 days")"
  timed_entry "kivonvcrdtm.cgi (a surf's first step)" "" "" "$(request kivonvcrdtm.cgi GET "" "$member_cookie" "" "Load_PTS()")"
}
