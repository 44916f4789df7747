// What the server says of a capture stream's audio still to come: its
// answers on the stream's write index, each matched with its question
// (AnswerRounds), and what it says of the source the stream records and
// the sink that source follows (SourceFacts). A stop decides on these
// (QueryStreamDelivery), and the capture worker makes silence only for
// time the server vouched for.
#pragma once

#include <pulse/pulseaudio.h>

#include "Stream.h"

namespace capture_host {

// Asks the server for the stream's indexes (the answer comes to
// OnTimingUpdate), unless too many questions wait already.
void AskTiming(Stream& st);
// The loop no longer waits eagerly for the stream's answers (it stopped,
// or it goes).
void StopAwaitingAnswer(Stream& st);
// The latency-update listener of every stream.
void OnTimingUpdate(pa_stream* s, void* user);
// The stream starts: answers to earlier questions say nothing of it.
void StartAnswers(Stream& st);
// Frees what the questions about sources still on their way on `context`
// hold: called with the context disconnected (under its loop's lock), since
// a context that goes away calls none of their callbacks.
void ForgetQuestionsOn(pa_context* context);

}  // namespace capture_host
