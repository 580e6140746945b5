# The member-facing programs and the paid visits against the floor (the plain C program that
# connects and runs one query), in paired runs: each program started as the web server starts it,
# alternating with the floor, its wall and CPU time as the median ratio of its pairs; beside them
# the statements one request sends, as the database server logged them, and how many of those
# repeat an earlier one. Each answer is checked to be the real one (bench/requests.sh), and a
# change's rows are counted: one for each run. Sourced by bench/run, in its site and server, after
# the paid visits' part (which redeems the pending visits from the first on).
#   KIVO_BENCH_PAIRS  pairs per program (80)
. "$here/visits_data.sh"
. "$here/requests.sh"
pairs=${KIVO_BENCH_PAIRS:-80}
# The requests of a row: cookies, passwords and the session pair, readable by the benchmark alone
# and handed to the runner on its standard input.
requests=$private/paired-requests.txt
# Pending visits not touched by the earlier parts: the credit and the surf step redeem from here on.
next_pair=50001

# paired_runner <argument...>: the runner in the programs' folder, as the user the web server's
# programs run as, the requests on its standard input.
paired_runner() { as_service_user --folder "$site/cgi-bin" MYSQL_UNIX_PORT="$work/db/sock" ../bench-paired "$@"; }

# statements <request line>: "<statements> <of them repeated>" of one request, run as the pairs
# run theirs (the same environment, the same client address), its answer checked.
statements() {
  log_statements_on
  printf '%s\n' "$1" | paired_runner --check -
  db -e "SET GLOBAL general_log=OFF"
  db -B -N -e "SELECT COUNT(*), COUNT(*)-COUNT(DISTINCT argument) FROM mysql.general_log
               WHERE command_type IN ('Query','Execute') AND user_host LIKE 'kivo[kivo]%'"
}

# paired_table <headline|others>: a row for each request of that table.
paired_table() {
  local label rows maker line counted counts times before n
  while IFS=$'\x1f' read -r -u 3 label rows maker line; do
    # The counted request first; a request that redeems a pending visit is made anew for each run.
    if [ -n "$maker" ]; then
      counted=$("$maker" "$next_pair")
      for ((n = next_pair + 1; n <= next_pair + pairs; n++)); do "$maker" "$n"; done >"$requests"
      next_pair=$((next_pair + pairs + 1))
    else
      counted=$line
      printf '%s\n' "$line" >"$requests"
    fi
    [ -z "$rows" ] || before=$(db -B -N -e "$rows")
    counts=$(statements "$counted")
    times=$(paired_runner "$pairs" bench-plain.cgi - <"$requests")
    printf '%-44s %6s %9s %11s %10s %9s\n' "$label" $counts $times
    if [ -n "$rows" ] && [ "$(db -B -N -e "$rows")" -ne $((before + pairs + 1)) ]; then
      echo "bench: $label: $((pairs + 1)) runs made $(($(db -B -N -e "$rows") - before)) rows, not one each"
      exit 1
    fi
  done 3< <(timed_requests "$1")
}

header() { printf '%-44s %6s %9s %11s %10s %9s\n' "$1" "stmts" "repeated" "wall/floor" "CPU/floor" "floor ms"; }
echo "the site against the floor: median of $pairs interleaved pairs each (load: $(cut -d' ' -f1-3 /proc/loadavg))"
header "request"
paired_table headline
echo
echo "other programs against the floor, the same way"
header "program"
# The floor without OpenSSL's start, as the site's programs connect, leads: a program's ratio to it
# is its ratio to the floor divided by this row's.
paired_table others
echo "(goal: wall/floor at most 1.5, CPU/floor at most 1.2; the referrals page at most 3)"
echo
