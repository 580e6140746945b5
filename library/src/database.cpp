#include "kivo/database.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "kivo/config_file.h"
#include "kivo/text.h"
#include "kivo/trigger_reload.h"
#include "kivo/waits.h"

namespace kivo {

bool Db_Connected = false;

namespace {

// The session's rules, sent at the connect, and the lower waits sent once its waiting runs short:
// each answered after the next statement has been sent behind them, so that they cost no round
// trip. The number of their answers not read yet.
int Session_Answers = 0;

// The time the server spends on the statements sent, which is where they wait: the statements
// (and session's rules) whose answers are not read yet, and since when the first of them runs,
// the server running them one after the other. No wait is counted once the connection is ending.
using Clock = std::chrono::steady_clock;
int Unanswered = 0;
Clock::time_point Running_Since;
bool Ending = false;

// The error number and message of the last statement that failed on a caller's slot
// (Db_Last_Failure).
unsigned Last_Failure = 0;
std::string Last_Failure_Message;

// A statement or rules sent: the server starts it at once when nothing is ahead of it.
void Sent() {
    if (Unanswered++ == 0) Running_Since = Clock::now();
}

// An answer read: how long the server took over it since the one before, and the next one (if
// sent) runs from now.
Clock::duration Answered() {
    auto now = Clock::now();
    auto took = now - Running_Since;
    Running_Since = now;
    if (Unanswered > 0) --Unanswered;
    return took;
}

struct Result_Slot {
    bool Has_Result = false;
    MYSQL_RES* Result = nullptr;
    // Rows are indexed once when stored, so that reading row n costs nothing per row.
    std::vector<MYSQL_ROW> Rows;
    std::vector<unsigned long> Lengths;
    unsigned Columns = 0;
    long long Affected = 0;
    long long Matched = -1;
    unsigned long long Insert_Id = 0;
    std::string Error;
    unsigned Error_Number = 0;
};

MYSQL* Connection = nullptr;
Result_Slot Slots[4];

// How many Db_Upkeep scopes are open: the statements sent meanwhile change nothing of the request's.
int Upkeep_Depth = 0;

// What a statement is to the count of committed changes, by its first word (past the settings of a
// SET STATEMENT): one that changes a table's definition, which commits, one that ends a transaction
// undoing it, or another, which changes what its affected rows say.
enum class Statement_Kind { Rows, Definition, Rollback };

// Whether the text begins with the words of `head` (upper case), its letters in either case.
bool Begins_As(std::string_view text, std::string_view head) {
    if (text.size() < head.size()) return false;
    for (std::size_t n = 0; n < head.size(); ++n) {
        char c = text[n];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != head[n]) return false;
    }
    return true;
}

// Sent on every statement of every request: read in place, no copy made.
Statement_Kind Kind_Of(std::string_view statement) {
    // The settings of a SET STATEMENT are looked through this far for their end.
    std::string_view text = statement.substr(0, 256);
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
    if (Begins_As(text, "SET STATEMENT ")) {
        for (std::size_t at = 0; at < text.size(); ++at)
            if (Begins_As(text.substr(at), " FOR ")) {
                text.remove_prefix(at + 5);
                break;
            }
    }
    auto word = [&text](std::string_view first) {
        return Begins_As(text, first) && (text.size() == first.size() || text[first.size()] == ' ');
    };
    if (word("ROLLBACK")) return Statement_Kind::Rollback;
    // A temporary table is the connection's own and commits nothing.
    if (word("CREATE TEMPORARY") || word("DROP TEMPORARY")) return Statement_Kind::Rows;
    for (std::string_view definition : {"ALTER", "CREATE", "DROP", "RENAME", "TRUNCATE"})
        if (word(definition)) return Statement_Kind::Definition;
    return Statement_Kind::Rows;
}

// What the count needs of a statement sent whose answer is not read yet: its kind, and whether it
// was sent as the library's upkeep (Db_Upkeep), whose scope may end before its answer is read.
struct Unread_Statement {
    Statement_Kind Kind = Statement_Kind::Rows;
    bool Upkeep = false;
};
// Those statements, in the order sent.
std::deque<Unread_Statement> Unread_Statements;

// The changes the process's connections committed, and whether the transaction open on the
// connection has changed anything yet.
unsigned long long Committed_Changes = 0;
bool Uncommitted_Change = false;

// Counts what a statement that succeeded committed: itself outside a transaction, or the
// transaction it ended (COMMIT, or a definition, which commits the one open).
void Count_Committed(const Unread_Statement& statement, bool rows_changed) {
    if (statement.Kind == Statement_Kind::Rollback) {
        Uncommitted_Change = false;
        return;
    }
    bool changed = !statement.Upkeep && (rows_changed || statement.Kind == Statement_Kind::Definition);
    if (Connection->server_status & SERVER_STATUS_IN_TRANS) {
        Uncommitted_Change = Uncommitted_Change || changed;
        return;
    }
    if (changed || Uncommitted_Change) ++Committed_Changes;
    Uncommitted_Change = false;
}

void Clear_Slot(Result_Slot& slot) {
    if (slot.Result) mysql_free_result(slot.Result);
    slot = Result_Slot{};
}

Result_Slot* Slot_Of(int slot) {
    if (slot < 1 || slot > 3) return nullptr;
    return &Slots[slot];
}

const Result_Slot* Readable(int slot) {
    const Result_Slot* s = Slot_Of(slot);
    if (!Db_Connected || !s || !s->Has_Result || !s->Result) return nullptr;
    return s;
}

// Reads the answers to the session's rules; a server that refuses them leaves the process without
// a connection, as if the connect had failed, before it reads any answer of its statements.
bool Read_Session_Answers() {
    for (; Session_Answers > 0; --Session_Answers) {
        bool refused = mysql_read_query_result(Connection) != 0;
        Answered();
        if (refused) {
            Session_Answers = 0;
            Db_Close();
            return false;
        }
    }
    return true;
}

// Sends rules of the session without waiting for their answer.
void Send_Session_Rules(const std::string& rules) {
    if (mysql_send_query(Connection, rules.data(), rules.size()) != 0) return;
    ++Session_Answers;
    Sent();
}

// The client library's start sets up OpenSSL for connections over TLS, which the site's never are:
// reading OpenSSL's configuration file, its error texts and its names of every cipher and digest
// was most of a program's own time, on every request. The hashes of the admin door and the SMTP
// client take their algorithms directly, not by name.
void Start_Client_Library() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                            OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
                        nullptr);
}

}  // namespace

void Db_Connect(const std::string& host, const std::string& user, const std::string& password,
                const std::string& database) {
    if (Db_Connected) return;
    Start_Client_Library();
    Connection = mysql_init(nullptr);
    if (!Connection) return;
    mysql_options(Connection, MYSQL_SET_CHARSET_NAME, Connection_Charset);
    // A statement never makes the client send a file of the web host to the server.
    unsigned int no_local_files = 0;
    mysql_options(Connection, MYSQL_OPT_LOCAL_INFILE, &no_local_files);
    if (!mysql_real_connect(Connection, host.c_str(), user.c_str(), password.c_str(), database.c_str(), 0,
                            nullptr, 0)) {
        mysql_close(Connection);
        Connection = nullptr;
        return;
    }
    // Every wait for what another connection holds is bounded from the start (kivo/waits.h).
    std::string mode = std::string("SET SESSION sql_mode='") + Session_Sql_Mode + "',SESSION tx_isolation='" +
                       Session_Isolation + "'," + Session_Wait_Settings();
    if (mysql_send_query(Connection, mode.data(), mode.size()) != 0) {
        mysql_close(Connection);
        Connection = nullptr;
        return;
    }
    for (auto& slot : Slots) Clear_Slot(slot);
    Last_Failure = 0;
    Db_Connected = true;
    Session_Answers = 1;
    Unanswered = 0;
    Ending = false;
    Sent();
    Start_Waiting();
    // A server that starts without backslash escapes would have the first statement escaped by its
    // own rule, not the session's: there the rules are waited for before anything else.
    if (Connection->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) Read_Session_Answers();
}

namespace {

// Sends the settings of the connection's waits that its waiting asks for, if any, behind the last
// answer read (never while a statement's answer is pending).
void Set_Waits(const std::string& settings) {
    if (Db_Connected && !Ending && !settings.empty()) Send_Session_Rules("SET " + settings);
}

}  // namespace

void Db_Waited(std::chrono::steady_clock::duration waited) { Set_Waits(Count_Wait(waited)); }

void Db_Wait_As_Job() { Set_Waits(Wait_As_Job()); }

Db_Waiting_Step::Db_Waiting_Step() { Begin_Step(); }

Db_Waiting_Step::~Db_Waiting_Step() { Set_Waits(End_Step()); }

void Db_Connect_From_Config() {
    Db_Connect(Config_Db_Host, Config_Db_User, Clear_Db_Password(), Config_Db_Name);
}

namespace {

// A statement sent by Db_Send whose answer is not read yet: the next statement reads it first.
bool Pending = false;

void (*Lost_Handler)() = nullptr;

// The errors of a connection that is gone: nothing sent on it can succeed any more.
bool Is_Lost(unsigned error) {
    return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST || error == CR_SERVER_LOST_EXTENDED ||
           error == ER_CONNECTION_KILLED || error == ER_SERVER_SHUTDOWN;
}

// Keeps the connection's error in the slot; a connection found gone goes to its handler. The
// statement's time counts in the connection's waiting (`waited`: how long the server took over it).
bool Failed(Result_Slot& slot, std::chrono::steady_clock::duration waited = {}) {
    std::string message = mysql_error(Connection);
    unsigned number = mysql_errno(Connection);
    if (!Is_Lost(number)) Db_Waited(waited);
    void (*handler)() = Is_Lost(number) ? Lost_Handler : nullptr;
    if (handler) {
        // Closed first, so that nothing the handler does sends another statement on it.
        Pending = false;
        Db_Close();
    }
    slot.Error = message;
    slot.Error_Number = number;
    // An answer dropped unread (slot 0) ended no one's work.
    if (&slot != &Slots[0]) {
        Last_Failure = number;
        Last_Failure_Message = message;
    }
    if (handler) handler();
    return false;
}

// Reads the answer of the statement just sent into the slot. Its time counts in the connection's
// waiting, whatever the answer: a wait that ended with its row counts as one that ended without.
bool Store_Answer(Result_Slot& slot) {
    Pending = false;
    Unread_Statement sent;
    if (!Unread_Statements.empty()) {
        sent = Unread_Statements.front();
        Unread_Statements.pop_front();
    }
    bool refused = mysql_read_query_result(Connection) != 0;
    const Clock::duration took = Answered();
    if (refused) return Failed(slot, took);
    slot.Result = mysql_store_result(Connection);
    if (!slot.Result && mysql_field_count(Connection) != 0) return Failed(slot, took);
    slot.Has_Result = true;
    slot.Affected = static_cast<long long>(mysql_affected_rows(Connection));
    slot.Insert_Id = mysql_insert_id(Connection);
    const char* info = mysql_info(Connection);
    if (info && std::sscanf(info, "Rows matched: %lld", &slot.Matched) != 1) slot.Matched = -1;
    Count_Committed(sent, !slot.Result && slot.Affected > 0);
    if (slot.Result) {
        slot.Columns = mysql_num_fields(slot.Result);
        slot.Rows.reserve(mysql_num_rows(slot.Result));
        slot.Lengths.reserve(mysql_num_rows(slot.Result) * slot.Columns);
        while (MYSQL_ROW row = mysql_fetch_row(slot.Result)) {
            unsigned long* lengths = mysql_fetch_lengths(slot.Result);
            slot.Rows.push_back(row);
            slot.Lengths.insert(slot.Lengths.end(), lengths, lengths + slot.Columns);
        }
    }
    // Counted once the answer is read whole: lower waits are sent behind it.
    Db_Waited(took);
    return true;
}

// Sends one statement into the slot, after reading the answer still pending (into slot 0,
// which no caller reads).
bool Send_Into(Result_Slot& slot, std::string_view statement) {
    if (Pending) {
        Clear_Slot(Slots[0]);
        Store_Answer(Slots[0]);
        if (!Db_Connected) return false;  // found gone there
    }
    Clear_Slot(slot);
    if (mysql_send_query(Connection, statement.data(), statement.size()) != 0) return Failed(slot);
    Sent();
    Unread_Statements.push_back({Kind_Of(statement), Upkeep_Depth > 0});
    if (Session_Answers > 0 && !Read_Session_Answers()) {
        slot.Error = "the server refused the session's rules";
        return false;
    }
    Pending = true;
    return true;
}

}  // namespace

bool Db_Query(int slot_number, std::string_view statement) {
    Result_Slot* slot = Slot_Of(slot_number);
    if (!Db_Connected || !slot) return false;
    const unsigned failure_before = Last_Failure;
    if (Send_Into(*slot, statement) && Store_Answer(*slot)) return true;
    // Refused before it ran, by a table whose triggers did not load (kivo/trigger_reload.h): a
    // statement that is its own transaction is sent again once, after they are loaded again. Inside
    // a transaction, which a change of a table would end, the transaction's tries do it
    // (kivo/transaction.h).
    static bool reloading = false;
    if (reloading || !Db_Connected || !Triggers_Not_Loaded(slot->Error_Number, slot->Error)) return false;
    const unsigned status = Connection->server_status;  // as the statement before left it
    if (!(status & SERVER_STATUS_AUTOCOMMIT) || (status & SERVER_STATUS_IN_TRANS)) return false;
    const std::string refusal = slot->Error;
    const unsigned refused = slot->Error_Number;
    reloading = true;
    const bool loaded = Db_Triggers_Loaded_Again(slot_number, refusal);
    reloading = false;
    if (!loaded || !Db_Connected) {
        // The statement's own refusal stands.
        slot->Error = refusal;
        slot->Error_Number = Last_Failure = refused;
        Last_Failure_Message = refusal;
        return false;
    }
    if (!Send_Into(*slot, statement) || !Store_Answer(*slot)) return false;
    Last_Failure = failure_before;
    return true;
}

void Db_Query_Together(const std::vector<std::pair<int, std::string>>& statements,
                       const std::function<void(std::size_t, bool)>& read) {
    std::size_t waiting = 0;
    for (const auto& sent_together : statements) waiting += May_Wait(sent_together.second) ? 1 : 0;
    std::vector<bool> sent;
    for (const auto& [slot_number, statement] : statements) {
        Result_Slot* slot = Slot_Of(slot_number);
        sent.push_back(Db_Connected && slot && Send_Into(*slot, With_Share_Of_Waits(statement, waiting)));
        // Sent behind the others: its answer is read below, in turn.
        Pending = false;
    }
    for (std::size_t n = 0; n < statements.size(); ++n) {
        Result_Slot* slot = Slot_Of(statements[n].first);
        if (slot) Clear_Slot(*slot);
        read(n, sent[n] && Db_Connected && Store_Answer(*slot));
    }
}

void Db_Query_Together(int slot_number, const std::vector<std::string>& statements,
                       const std::function<void(std::size_t, bool)>& read) {
    std::vector<std::pair<int, std::string>> into;
    for (const std::string& statement : statements) into.push_back({slot_number, statement});
    Db_Query_Together(into, read);
}

bool Db_Send(std::string_view statement) {
    if (!Db_Connected) return false;
    return Send_Into(Slots[0], statement);
}

bool Db_Finish(int slot_number) {
    Result_Slot* slot = Slot_Of(slot_number);
    if (!Db_Connected || !slot) return false;
    Clear_Slot(*slot);
    if (!Pending) {
        slot->Error = "no statement was sent";
        return false;
    }
    return Store_Answer(*slot);
}

std::string Strict(std::string_view statement) {
    return std::string("SET STATEMENT sql_mode='") + Strict_Sql_Mode + "' FOR " + std::string(statement);
}

std::string Db_Field(int slot_number, long long row, long long column) {
    const Result_Slot* slot = Readable(slot_number);
    if (!slot || row < 0 || column < 0 || row >= static_cast<long long>(slot->Rows.size()) ||
        column >= static_cast<long long>(slot->Columns))
        return {};
    const char* value = slot->Rows[static_cast<std::size_t>(row)][column];
    if (!value) return {};
    unsigned long length = slot->Lengths[static_cast<std::size_t>(row) * slot->Columns + static_cast<std::size_t>(column)];
    return std::string(value, strnlen(value, length));
}

long long Db_Row_Count(int slot_number) {
    const Result_Slot* slot = Readable(slot_number);
    return slot ? static_cast<long long>(slot->Rows.size()) : 0;
}

long long Db_Field_Count(int slot_number) {
    const Result_Slot* slot = Readable(slot_number);
    return slot ? slot->Columns : 0;
}

std::string Db_Field_Name(int slot_number, long long column) {
    const Result_Slot* slot = Readable(slot_number);
    if (!slot || column < 0 || column >= static_cast<long long>(slot->Columns)) return {};
    MYSQL_FIELD* field = mysql_fetch_field_direct(slot->Result, static_cast<unsigned>(column));
    return field && field->name ? std::string(field->name).substr(0, 255) : std::string();
}


bool Db_Has_Result(int slot_number) {
    const Result_Slot* slot = Slot_Of(slot_number);
    return Db_Connected && slot && slot->Has_Result;
}

long long Db_Affected_Rows(int slot_number) {
    const Result_Slot* slot = Slot_Of(slot_number);
    return Db_Connected && slot && slot->Has_Result ? slot->Affected : 0;
}

long long Db_Matched_Rows(int slot_number) {
    const Result_Slot* slot = Slot_Of(slot_number);
    return Db_Connected && slot && slot->Has_Result ? slot->Matched : -1;
}

unsigned long long Db_Insert_Id(int slot_number) {
    const Result_Slot* slot = Slot_Of(slot_number);
    return Db_Connected && slot && slot->Has_Result ? slot->Insert_Id : 0;
}

std::string Db_Error(int slot_number) {
    const Result_Slot* slot = Slot_Of(slot_number);
    return slot ? slot->Error : std::string();
}

unsigned Db_Error_Number(int slot_number) {
    const Result_Slot* slot = Slot_Of(slot_number);
    return slot ? slot->Error_Number : 0;
}

unsigned Server_Error_Number(Server_Error error) {
    switch (error) {
        case Server_Error::Lock_Wait_Timeout: return ER_LOCK_WAIT_TIMEOUT;
        case Server_Error::Deadlock: return ER_LOCK_DEADLOCK;
        case Server_Error::No_Such_Table: return ER_NO_SUCH_TABLE;
        case Server_Error::Duplicate_Key: return ER_DUP_ENTRY;
        case Server_Error::Statement_Time_Out: return ER_STATEMENT_TIMEOUT;
    }
    return 0;
}

bool Db_Failed_With(int slot, Server_Error error) { return Db_Error_Number(slot) == Server_Error_Number(error); }

unsigned Db_Last_Failure() { return Last_Failure; }

std::string Db_Last_Failure_Message() { return Last_Failure_Message; }

void Db_Forget_Failure() { Last_Failure = 0; }

namespace {

unsigned long long Closed_Connections = 0;

}  // namespace

void Db_Close() {
    // The end of the connection answers nothing more: a loss found now is no one's to tell.
    Lost_Handler = nullptr;
    Ending = true;
    // A statement sent last is waited for, so that it has run when the process ends.
    if (Db_Connected && Pending) Store_Answer(Slots[0]);
    Session_Answers = 0;
    Unanswered = 0;
    // A transaction left open ends undone with its connection.
    Unread_Statements.clear();
    Uncommitted_Change = false;
    for (auto& slot : Slots) Clear_Slot(slot);
    if (!Db_Connected) return;
    mysql_close(Connection);
    Connection = nullptr;
    Db_Connected = false;
    ++Closed_Connections;
}

unsigned long long Db_Connection_Number() { return Closed_Connections; }

unsigned long long Db_Committed_Changes() { return Committed_Changes; }

Db_Upkeep::Db_Upkeep() { ++Upkeep_Depth; }

Db_Upkeep::~Db_Upkeep() { --Upkeep_Depth; }

void Db_On_Lost(void (*handler)()) { Lost_Handler = handler; }

std::string Sql_Escape(std::string_view value) {
    std::string out(value.size() * 2 + 1, '\0');
    unsigned long length;
    if (Db_Connected) {
        length = mysql_real_escape_string(Connection, out.data(), value.data(), value.size());
    } else {
        // Without a connection nothing is sent; the single-byte escaping is the same, once the
        // client library has started (a program that never connects, such as the build's writer
        // of the setup script's part, starts it here, once).
        static const bool started = (Start_Client_Library(), mysql_library_init(0, nullptr, nullptr) == 0);
        (void)started;
        length = mysql_escape_string(out.data(), value.data(), value.size());
    }
    out.resize(length);
    return out;
}

std::string Sql_Quote(std::string_view value) { return "'" + Sql_Escape(value) + "'"; }

std::string Sql_Contains(std::string_view value) { return "'%" + Sql_Escape(value) + "%'"; }

bool Is_Valid_Identifier(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.back() == ' ') return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '`') return false;
    }
    return true;
}

std::string Sql_Identifier(std::string_view name) {
    if (!Is_Valid_Identifier(name)) return {};
    return "`" + std::string(name) + "`";
}

std::string Quoted_Name(const std::string& expression) {
    return "CONCAT('`',REPLACE(" + expression + ",'`','``'),'`')";
}

}  // namespace kivo
