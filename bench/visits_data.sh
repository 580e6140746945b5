# The paid visits' data and programs in the benchmark's site, once per run: the surf sites and
# their visits of bench/visits_site.sql, the measured campaigns and their pending visits of
# bench/visit_campaigns.sql, the visit programs, and an open login
# session of the logged member. Sourced by the parts that measure the paid visits.
if [ -z "${visits_added:-}" ]; then
  echo "bench: adding the paid visits (200 surf sites, 1,000,000 surf visits, 100,000 pending visits of each kind)"
  db <"$here/visits_site.sql" >/dev/null
  db <"$here/visit_campaigns.sql" >/dev/null
  add_programs "$site" "$build"/cgi-bin/kivo{click,crdt,nvcrdt,nvcrdtm,showad,autosurf}.cgi
  db -e "INSERT INTO KIVO_Users_Login_Sessions (User, Login_Time, IP, Browser) VALUES ('$member', NOW(), '127.0.0.1', 'wrk')"
  visits_added=1
fi
