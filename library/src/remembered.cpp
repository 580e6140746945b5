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

const Remembered_Answer& Remembered(const std::string& statement, int slot) {
    Memory& memory = Kept();
    auto found = memory.Answers.find(statement);
    if (found != memory.Answers.end()) return found->second;
    Remembered_Answer answer;
    answer.Succeeded = Db_Query(slot, statement);
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        std::vector<std::string> fields;
        for (long long column = 0; column < Db_Field_Count(slot); ++column) fields.push_back(Db_Field(slot, row, column));
        answer.Rows.push_back(std::move(fields));
    }
    if (!answer.Succeeded) {
        static Remembered_Answer failed;
        failed = std::move(answer);
        return failed;
    }
    return memory.Answers.emplace(statement, std::move(answer)).first->second;
}

void Remember(const std::string& statement, Remembered_Answer answer) {
    Kept().Answers.insert_or_assign(statement, std::move(answer));
}

void Forget_Remembered() { Kept().Answers.clear(); }

}  // namespace kivo
