# The mailer: one run sending 2,000 mails of a message to all members, one connection each, to
# an aiosmtpd sink, beside plain C sending the same mails (the same members, header lines and
# body) to the same sink.
smtp_port=$((port + 1))
# A server of the run, handed to the service user too.
as_service_user --background --log "$work/log/mail-sink.log" /usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$smtp_port" \
  -c aiosmtpd.handlers.Sink
record_server "$!"
sink_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$smtp_port") 2>/dev/null; }
wait_until 5 "$!" sink_answers || true
db -e "UPDATE KIVO_Default_Config SET Val='127.0.0.1:$smtp_port' WHERE Opt='SMTP_Server';
       UPDATE KIVO_Default_Config SET Val='600' WHERE Opt='Max_Mailer_Running_Time';
       DELETE FROM KIVO_Mail_Messages WHERE Name='bench_mail';
       INSERT INTO KIVO_Mail_Messages (Name,Subject,Sender,Recipient_Type,Text_Type,Priority,Destination,Body)
         VALUES ('bench_mail','Bench','site@bench.test',2,0,1,0,'Hello <!--^Username^-->, this is the benchmark''s mail.');
       ALTER TABLE KIVO_Members ADD IF NOT EXISTS bench_mail_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
         ADD IF NOT EXISTS bench_mail_Inbox_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
         ADD IF NOT EXISTS bench_mail_Inbox_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0;
       ALTER TABLE KIVO_Advertisers ADD IF NOT EXISTS bench_mail_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
         ADD IF NOT EXISTS bench_mail_Inbox_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,
         ADD IF NOT EXISTS bench_mail_Inbox_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0;
       DELETE FROM KIVO_Mailing_Stats"
db -B -N -e "SELECT Username,E_Mail FROM KIVO_Members ORDER BY Number LIMIT 2000" >"$private/recipients"
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {print b - a}'; }
# plain C before and after the mailer, so that a load that changes during the run weighs on both.
plain_smtp() {
  local start=$(date +%s.%N) sent
  sent=$("$tools/bench-plain-smtp" 127.0.0.1 "$smtp_port" "$private/recipients" || true)
  echo "$sent $(elapsed "$start" "$(date +%s.%N)")"
}
read -r plain_sent plain_seconds < <(plain_smtp)
start=$(date +%s.%N)
admin_page kivomailer.cgi "&Op=1&MAIL=bench_mail&NUMBER_OF_MAILS=2000" >/dev/null
mailer_seconds=$(elapsed "$start" "$(date +%s.%N)")
mailer_sent=$(db -B -N -e "SELECT IFNULL(SUM(Mails_Sent),0) FROM KIVO_Mailing_Stats")
read -r sent_after seconds_after < <(plain_smtp)
plain_sent=$((plain_sent + sent_after))
plain_seconds=$(awk -v a="$plain_seconds" -v b="$seconds_after" 'BEGIN {print a + b}')
mailer_rate=$(awk -v n="$mailer_sent" -v s="$mailer_seconds" 'BEGIN {print n / s}')
plain_rate=$(awk -v n="$plain_sent" -v s="$plain_seconds" 'BEGIN {print n / s}')
printf '%-36s %14s %18s\n' "mails to an SMTP sink" "mails/s" "of plain C client"
printf '%-36s %14.0f %17.0f%%\n' "plain C: $plain_sent mails, 2 runs" "$plain_rate" 100
printf '%-36s %14.0f %17.0f%%\n' "kivomailer.cgi: $mailer_sent mails" "$mailer_rate" \
  "$(awk -v a="$mailer_rate" -v b="$plain_rate" 'BEGIN {print 100*a/b}')"
echo


# The mailer's statements, as the database server logged them for a run of 150 mails (two
# batches), explained: a plan that reads a whole table (or a whole index) of 10,000 rows or more
# is listed.
log_statements_on
admin_page kivomailer.cgi "&Op=1&MAIL=bench_mail&NUMBER_OF_MAILS=150" >/dev/null
explain_logged "$work/mailer-statements.sql" "a mailer run of 150 mails"
echo
