# The statements a few requests run, as the database server logs them, explained. Sourced by the
# benchmark's scripts, which define db (the client on the large site's database):
#   log_statements_on
#   ... the requests ...
#   explain_logged <file> <what they are> [<access types>] [<pattern of statements let pass>]
# A plan that reads a whole table (access types "ALL index" unless given) of 10,000 rows or more
# is listed with its statement, then the count of statements and of those listed is printed.
log_statements_on() { db -e "TRUNCATE mysql.general_log; SET GLOBAL log_output='TABLE'; SET GLOBAL general_log=ON"; }

explain_logged() {
  local file=$1 what=$2 types=${3:-ALL index} pass=${4:-} statement plan whole scans=0 triggers=0
  db -e "SET GLOBAL general_log=OFF"
  # Each statement once, in the order of its first run.
  db -B -N -r -e "SELECT REPLACE(REPLACE(CONVERT(argument USING latin1), '\n', ' '), '\r', ' ') FROM mysql.general_log
                  WHERE command_type='Query' AND argument REGEXP '^[[:space:]]*(SELECT|UPDATE|DELETE|INSERT|REPLACE)'
                  ORDER BY event_time" | awk '!seen[$0]++' >"$file"
  while IFS= read -r statement; do
    # A trigger's own statements, which the server logs beside the one that fired them, name the
    # rows OLD and NEW and cannot be explained alone.
    if grep -Eq '\b(OLD|NEW)\.[A-Za-z_]' <<<"$statement"; then triggers=$((triggers + 1)); continue; fi
    plan=$(printf 'EXPLAIN %s;\n' "$statement" | db -B -N 2>&1) || { echo "bench: cannot explain: $statement"; continue; }
    whole=$(awk -F'\t' -v types=" $types " 'index(types, " " $4 " ") && $9 + 0 >= 10000 {print $3 " (" $9 " rows)"}' \
      <<<"$plan")
    if [ -n "$whole" ] && { [ -z "$pass" ] || ! grep -q -- "$pass" <<<"$statement"; }; then
      scans=$((scans + 1))
      printf 'reads a whole large table: %s\n  %s\n' "$(tr '\n' ' ' <<<"$whole")" "$statement"
    fi
  done <"$file"
  printf '%s statements of %s explained; %s read a whole large table\n' "$(($(wc -l <"$file") - triggers))" "$what" "$scans"
}
