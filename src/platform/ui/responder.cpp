/*
 * Queues prepared answers and hands them out first in, first out, while a record of the questions
 * grows beside them. One mutex guards queue, record and hook, so questions may come from several
 * threads. The installed responder is a separate process-wide pointer, which this code neither
 * owns nor deletes.
 */
#include "platform/ui/responder.h"

#include <atomic>
#include <iterator>

namespace kelvora::ui {
namespace {
std::atomic<ScriptedResponder*> gResponder{nullptr};
}  // namespace

void ScriptedResponder::AnswerButton(int button) {
    Answer a;
    a.button = button;
    Add(std::move(a));
}

void ScriptedResponder::AnswerFile(std::string path) {
    Answer a;
    a.path = std::move(path);
    Add(std::move(a));
}

// {"a", "b", "c"} gives path "a" and morePaths {"b", "c"}; an empty list still queues an answer,
// which uses up one question.
void ScriptedResponder::AnswerFiles(std::vector<std::string> paths) {
    Answer a;
    if (!paths.empty()) {
        a.path = std::move(paths.front());
        a.morePaths.assign(std::make_move_iterator(paths.begin() + 1),
                           std::make_move_iterator(paths.end()));
    }
    Add(std::move(a));
}

void ScriptedResponder::AnswerFileMatch(int index) {
    Answer a;
    a.matchIndex = index;
    Add(std::move(a));
}

void ScriptedResponder::AnswerFolder(std::string path) {
    AnswerFile(std::move(path));
}

void ScriptedResponder::AnswerDialog(int button, std::map<int, std::string> fields) {
    Answer a;
    a.button = button;
    a.fields = std::move(fields);
    Add(std::move(a));
}

void ScriptedResponder::AnswerCancel() {
    Answer a;
    a.cancel = true;
    Add(std::move(a));
}

void ScriptedResponder::Add(Answer answer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(std::move(answer));
}

std::vector<Question> ScriptedResponder::Questions() const {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
}

size_t ScriptedResponder::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return answers_.size();
}

std::optional<Answer> ScriptedResponder::Next() {
    std::lock_guard<std::mutex> guard(lock_);
    if (answers_.empty()) return std::nullopt;
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

// The hook is copied under the lock but called after its release: the mutex is not recursive, so a
// hook that calls Questions() would otherwise block.
void ScriptedResponder::Record(Question question) {
    std::function<void(const Question&)> hook;
    {
        std::lock_guard<std::mutex> guard(lock_);
        asked_.push_back(question);
        hook = hook_;
    }
    if (hook) hook(question);
}

void ScriptedResponder::SetRecordHook(std::function<void(const Question&)> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    hook_ = std::move(hook);
}

// The caller keeps the object alive until another one or nullptr takes its place.
void InstallResponder(ScriptedResponder* responder) {
    gResponder = responder;
}

ScriptedResponder* InstalledResponder() {
    return gResponder;
}

}  // namespace kelvora::ui
