// A sound server's answers on one stream's write index, kept only where
// they say something true about now.
//
// The server answers questions in the order they were asked. A server that
// was held up (stopped, or starved by a loaded machine) answers the
// questions that waited meanwhile all at once when it goes on, and those
// answers carry the index from before the hold: its capture has not caught
// up yet. Such an answer (held: it took longer than a prompt one may) says
// nothing about the source, and the time from the question before it to
// the question after it is time the server was not seen working. So the
// index counts as standing still only across consecutive prompt answers,
// and the server vouches for a moment only by a prompt answer to a question
// asked at or after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace capture_host {

class AnswerRounds {
 public:
  // Questions waiting for an answer at most: a server that leaves this many
  // unanswered is not answering, and more would only pile up in its queue.
  static constexpr size_t kMostOutstanding = 8;
  // An answer is prompt when it took no longer than a quarter of the time
  // since the question before it, and never held when it took less than
  // this: an answering server takes a millisecond or two, a loaded one some
  // more.
  static constexpr int64_t kPromptFloorNs = 20'000'000;
  // A server on a loaded machine answers every question late, and is still
  // working: once this many answers came, an answer is prompt too when it
  // took no longer than kPaceTimes the server's own pace (the quickest
  // quarter of its recent answers). A hold stands far above that pace,
  // since a server answers nothing while it is held.
  static constexpr size_t kPaceAnswers = 16;
  static constexpr size_t kPaceAnswersLeast = 8;
  static constexpr int64_t kPaceTimes = 4;

  // The stream starts (or starts again) at `nowNs`: its index starts at 0
  // and earlier questions say nothing of it.
  void Start(int64_t nowNs);
  // A question is to be asked at `nowNs`; false when too many wait already
  // (then it is not asked).
  bool Ask(int64_t nowNs);
  // The answer to the oldest question waiting, with the write index it
  // reports (negative: none). An answer nobody asked for is kept as news
  // of the index but vouches for nothing.
  void Answer(int64_t nowNs, int64_t writeIndex);

  // How long the index stood still across prompt answers since it last
  // moved (or since the start): the time the server was seen working and
  // wrote nothing.
  int64_t StillNs() const { return stillNs_; }
  // Whether the index moved since the start.
  bool Written() const { return written_; }
  // The latest moment the server vouched for by a prompt answer (the time
  // its question was asked); 0: none since the start.
  int64_t VouchedAtNs() const { return vouchedAtNs_; }
  // When the latest answer of any kind came (0: none since the start).
  int64_t AnsweredAtNs() const { return answeredAtNs_; }
  // How long the oldest question waiting has waited (0: none waits).
  int64_t WaitingNs(int64_t nowNs) const { return asked_.empty() ? 0 : nowNs - asked_.front(); }
  bool CanAsk() const { return asked_.size() < kMostOutstanding; }
  // True when the last answer was held, and how long it took: the server
  // was held up for about that long.
  bool LastHeld() const { return lastHeld_; }
  int64_t LastTripNs() const { return lastTripNs_; }

 private:
  int64_t startNs_ = 0;
  std::deque<int64_t> asked_;  // questions waiting, oldest first
  int64_t lastAskedNs_ = 0;    // the newest question's time
  int64_t index_ = 0;          // the index the answers show
  bool written_ = false;
  int64_t stillNs_ = 0;
  bool lastPrompt_ = false;          // the answer before was prompt (and asked for)
  bool answeredSinceStart_ = false;  // a question asked since the start was answered
  int64_t lastPromptAskedNs_ = 0;    // ... and its question's time
  int64_t vouchedAtNs_ = 0;
  int64_t answeredAtNs_ = 0;
  bool lastHeld_ = false;
  int64_t lastTripNs_ = 0;
  // The time before each waiting question since the one asked before it,
  // by which its answer is judged prompt.
  std::deque<int64_t> spacing_;
  // How long the latest answers took (at most kPaceAnswers), across starts:
  // the server's pace is its own, not a stream's.
  std::deque<int64_t> trips_;
  // The longest an answer may take and be prompt, by the server's pace;
  // 0 while too few answers came to tell it.
  int64_t PaceBoundNs() const;
};

}  // namespace capture_host
