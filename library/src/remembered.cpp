#include "kivo/remembered.h"

#include <map>

#include "kivo/database.h"

namespace kivo {

namespace {

struct Memory {
    unsigned long long Connection = 0;
    std::map<std::string, Remembered_Answer> Answers;
};

// The answers of the present connection; those of a closed one are dropped.
Memory& Kept() {
    static Memory memory;
    if (memory.Connection != Db_Connection_Number()) {
        memory.Answers.clear();
        memory.Connection = Db_Connection_Number();
    }
    return memory;
}

}  // namespace

std::string Remembered_Answer::Field(std::size_t row, std::size_t column) const {
    return row < Rows.size() && column < Rows[row].size() ? Rows[row][column] : std::string();
}

namespace {

// The answer in the slot, as it is kept.
Remembered_Answer Answer_In(int slot, bool succeeded) {
    Remembered_Answer answer;
    answer.Succeeded = succeeded;
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        std::vector<std::string> fields;
        for (long long column = 0; column < Db_Field_Count(slot); ++column) fields.push_back(Db_Field(slot, row, column));
        answer.Rows.push_back(std::move(fields));
    }
    return answer;
}

}  // namespace

const Remembered_Answer& Remembered(const std::string& statement, int slot) {
    if (const Remembered_Answer* kept = Kept_Answer(statement)) return *kept;
    Remembered_Answer answer = Answer_In(slot, Db_Query(slot, statement));
    if (!answer.Succeeded) {
        static Remembered_Answer failed;
        failed = std::move(answer);
        return failed;
    }
    return Kept().Answers.emplace(statement, std::move(answer)).first->second;
}

namespace {

// The statements not kept yet, then the last one (when there is one) whose answer stays in the
// slot, all in one round trip; whether the server accepted the last one sent.
bool Send_Remembering(int slot, const std::vector<std::string>& remembered, const std::string* last) {
    std::vector<std::string> statements;
    for (const std::string& ahead : remembered)
        if (!Kept().Answers.count(ahead)) statements.push_back(ahead);
    std::size_t kept = statements.size();
    if (last) statements.push_back(*last);
    bool accepted = false;
    Db_Query_Together(slot, statements, [&](std::size_t n, bool succeeded) {
        // A failed one is not kept: Remembered sends it again.
        if (n < kept && succeeded) Remember(statements[n], Answer_In(slot, true));
        accepted = succeeded;
    });
    return accepted;
}

}  // namespace

bool Query_Remembering(int slot, const std::string& statement, const std::vector<std::string>& remembered) {
    return Send_Remembering(slot, remembered, &statement);
}

void Remember_Together(const std::vector<std::string>& statements, int slot) {
    Send_Remembering(slot, statements, nullptr);
}

const Remembered_Answer* Kept_Answer(const std::string& statement) {
    Memory& memory = Kept();
    auto found = memory.Answers.find(statement);
    return found == memory.Answers.end() ? nullptr : &found->second;
}

void Remember(const std::string& statement, Remembered_Answer answer) {
    Kept().Answers.insert_or_assign(statement, std::move(answer));
}

void Forget_Remembered() { Kept().Answers.clear(); }

}  // namespace kivo
