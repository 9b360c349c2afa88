/*
 * Implements Dialogs for tests: each question is recorded in a vector, and its answer is popped
 * from the matching queue, which the test fills before the call, with a fixed fallback once the
 * queue runs dry. Warnings, infos and about texts are only recorded.
 */
#pragma once

#include "base/Dialogs.h"

#include <deque>
#include <optional>
#include <utility>
#include <string>
#include <vector>

using namespace ombrexa;

// Answers the program's questions from a script and keeps what it was asked.
struct FakeDialogs : Dialogs {
    std::vector<std::u16string> warnings, infos, questions, abouts;
    std::deque<bool> yesNoAnswers;                                   // default: No
    std::deque<Answer> yesNoCancelAnswers;                           // default: Cancel
    std::deque<std::string> openAnswers, saveAnswers, folderAnswers; // default: cancelled
    std::vector<FileDialogSpec> saveDialogs;
    std::vector<std::vector<RecoveryOffer>> recoveryLists; // each recovery dialog's rows
    std::deque<RecoveryChoice> recoveryAnswers;           // default: Ignorer
    std::deque<std::optional<int>> lineAnswers;           // default: cancelled
    std::vector<std::pair<int, int>> lineQuestions;       // (current, last) of each

    void warnBox(const std::u16string& text) override { warnings.push_back(text); }
    void infoBox(const std::u16string& text) override { infos.push_back(text); }
    bool askYesNo(const std::u16string& text) override {
        questions.push_back(text);
        return take(yesNoAnswers, false);
    }
    Answer askYesNoCancel(const std::u16string& text) override {
        questions.push_back(text);
        return take(yesNoCancelAnswers, Answer::Cancel);
    }
    void aboutBox(const std::u16string& text) override { abouts.push_back(text); }
    std::optional<int> askLineNumber(int current, int last) override {
        lineQuestions.emplace_back(current, last);
        return take(lineAnswers, std::optional<int>());
    }
    RecoveryChoice chooseRecoveries(const std::vector<RecoveryOffer>& offers) override {
        recoveryLists.push_back(offers);
        // The chosen flags are padded with false to one per offer, so a scripted choice may list
        // fewer rows than the dialog shows, and the default choice picks none.
        RecoveryChoice choice = take(recoveryAnswers, RecoveryChoice{});
        choice.chosen.resize(offers.size(), false);
        return choice;
    }
    std::string chooseOpenFile(const FileDialogSpec&) override {
        return take(openAnswers, std::string());
    }
    std::string chooseSaveFile(const FileDialogSpec& spec) override {
        saveDialogs.push_back(spec);
        return take(saveAnswers, std::string());
    }
    std::string chooseFolder(const std::u16string&) override {
        return take(folderAnswers, std::string());
    }

  private:
    // Answers come out in the order they were queued, one per call, so a test queues one for each
    // question it expects.
    template <typename T> static T take(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};
