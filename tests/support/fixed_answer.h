// SPDX-License-Identifier: GPL-3.0-or-later
// A name-conflict prompter that gives the same answer every time, with the proposed name for a rename and
// the existing one otherwise, and counts how often it was asked.
#pragma once

#include <string>
#include <utility>

#include "save/conflicts.h"

namespace salvora::test {

class FixedAnswer final : public ConflictPrompter {
public:
    explicit FixedAnswer(ReplaceAnswer answer) : m_answer(std::move(answer)) {}
    ReplaceAnswer askReplace(const std::string& existing, const std::string& proposed) override {
        ++asked;
        ReplaceAnswer answer = m_answer;
        answer.path = answer.answer == ConflictAnswer::Rename || answer.answer == ConflictAnswer::RenameAll
                          ? proposed
                          : existing;
        return answer;
    }
    int asked = 0;

private:
    ReplaceAnswer m_answer;
};

} // namespace salvora::test
