// SPDX-License-Identifier: GPL-3.0-or-later
// The prompter of the tests: keeps every message and question it is given, in order, and answers from a
// script. The windows' workers call it from their own threads, so every member is guarded.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/seams.h"

namespace salvora::test {

class ScriptedPrompter final : public Prompter {
public:
    // otherwise: the answer to every Yes/No question once the scripted answers are used up.
    explicit ScriptedPrompter(bool otherwise = false) : m_otherwise(otherwise) {}

    void inform(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_said.push_back({text, false});
    }
    bool askYesNo(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_said.push_back({text, true});
        if (m_answers.empty())
            return m_otherwise;
        const bool answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    MediumRemovedAnswer askMediumRemoved() override {
        std::function<void()> before;
        {
            std::lock_guard lock(m_mutex);
            ++m_mediumQuestions;
            before = m_beforeMediumAnswer;
        }
        if (before)
            before();
        std::lock_guard lock(m_mutex);
        return m_mediumAnswer;
    }

    // The answers to the next Yes/No questions, in order.
    void answer(std::deque<bool> answers) {
        std::lock_guard lock(m_mutex);
        m_answers = std::move(answers);
    }
    // The answer to the medium-removed question ("Cancel Searching" until told otherwise), and what happens
    // while the question is open (the medium comes back, say).
    void answerMediumRemoved(MediumRemovedAnswer answer, std::function<void()> meanwhile = {}) {
        std::lock_guard lock(m_mutex);
        m_mediumAnswer = answer;
        m_beforeMediumAnswer = std::move(meanwhile);
    }

    // Every message and question, in order.
    std::vector<std::string> messages() const {
        return texts([](const Said&) { return true; });
    }
    // The messages alone, without the questions.
    std::vector<std::string> informed() const {
        return texts([](const Said& s) { return !s.question; });
    }
    std::vector<std::string> questions() const {
        return texts([](const Said& s) { return s.question; });
    }
    bool said(const std::string& text) const {
        const std::vector<std::string> all = messages();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    int mediumQuestions() const {
        std::lock_guard lock(m_mutex);
        return m_mediumQuestions;
    }
    // Forgets what was said so far.
    void clear() {
        std::lock_guard lock(m_mutex);
        m_said.clear();
    }

private:
    struct Said {
        std::string text;
        bool question;
    };
    template <typename Keep> std::vector<std::string> texts(Keep keep) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> kept;
        for (const Said& s : m_said)
            if (keep(s))
                kept.push_back(s.text);
        return kept;
    }

    mutable std::mutex m_mutex;
    const bool m_otherwise;
    std::vector<Said> m_said;
    std::deque<bool> m_answers;
    MediumRemovedAnswer m_mediumAnswer{true, 0};
    std::function<void()> m_beforeMediumAnswer;
    int m_mediumQuestions = 0;
};

} // namespace salvora::test
