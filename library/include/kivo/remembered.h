// Answers a request reuses: a statement whose answer the request cannot change is sent once, and
// its rows are given again to every later asker of the same request.
#pragma once
#include <string>
#include <vector>

namespace kivo {

// The rows of a statement's answer, each field as Db_Field reads it (NULL as the empty text).
struct Remembered_Answer {
    bool Succeeded = false;
    std::vector<std::vector<std::string>> Rows;
    // Field (row, column), the empty text when it is out of range.
    std::string Field(std::size_t row, std::size_t column) const;
};

// The statement's answer: sent on the slot the first time the connection asks for it, then given
// from memory. A failed statement is not kept (asked again, it is sent again). The reference
// holds until Forget_Remembered, a failed one's until the next failure.
const Remembered_Answer& Remembered(const std::string& statement, int slot = 1);

// Db_Query of the statement on the slot, with the statements a request will ask Remembered for
// (those not kept yet) sent ahead of it in the same round trip and kept as Remembered keeps them.
[[nodiscard]] bool Query_Remembering(int slot, const std::string& statement, const std::vector<std::string>& remembered);
// The statements not kept yet, sent in one round trip and kept as Remembered keeps them.
void Remember_Together(const std::vector<std::string>& statements, int slot = 1);

// The answer kept for the statement, or none (nothing is sent).
const Remembered_Answer* Kept_Answer(const std::string& statement);

// Keeps an answer got otherwise (read together with others) as the statement's own.
void Remember(const std::string& statement, Remembered_Answer answer);

// Drops every answer kept: after a statement that may have changed what they read.
void Forget_Remembered();

}  // namespace kivo
