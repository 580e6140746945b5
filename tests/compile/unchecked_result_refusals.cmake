# A statement's answer is looked at: one dropped unread does not compile, under the build's own rule.
set(header "kivo/database.h")
set(reason "nodiscard|unused-result")
set(cases
  "ok|if (!Db_Query(1, v)) return@ bool sent = Db_Send(v)@ if (sent && Db_Finish(2)) return@ (void)Db_Query(3, \"ROLLBACK\")@"
  "a statement's answer dropped|Db_Query(1, v)@"
  "a statement sent and its sending dropped|Db_Send(v)@"
  "an answer waited for and dropped|Db_Finish(1)@")
