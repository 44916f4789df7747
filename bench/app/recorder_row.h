// The recorder's whole job measured from outside, beside references in the
// same run: the ffmpeg command line doing the same job, and for mp3 `lame`
// alone encoding the same audio, the encoder's floor, twice: reading a file
// as fast as it can (the median of three runs, as is its start-up), and fed
// the audio live, a tenth of a second at a time
// as a recording hands it on. The recorder runs in a child process of its
// own (this program, started again), so its figures hold everything a
// recording costs: loading the program and its libraries, opening the
// devices, the encoder's set-up, the recording, the stop and the file's
// ending. The child also reports what its start-up cost, so that the job a
// running program does (where the libraries are loaded already) can be
// told apart from the process around it.
#pragma once

#include <string>
#include <vector>

struct ProcessUsage {
  bool ok = false;
  double cpuSeconds = 0;
  double peakMiB = 0;
  long voluntarySwitches = 0;
};

struct RecorderRowSetup {
  std::string self;        // this program, which RunRecorderRowChild serves
  std::string systemSink;  // the default sink: the recorder's system sound
  std::string microphone;  // the source recorded as the microphone
  std::string folder;      // the files go here and are removed after
  double seconds = 30;     // of audio per job
  int format = 0;          // the recorder's output format: 0 mp3, 1 WAV
  int kbps = 128;          // mp3's bit rate
  bool withFfmpeg = true;  // false: the recorder and lame alone
};

// How long a job runs before its steady state is measured: what it spends
// after this much audio, per minute of audio, is its cost in a running
// program; what it spent before the audio began is its start-up.
constexpr double kSettleSeconds = 5;

struct RecorderRow {
  double seconds = 0;
  ProcessUsage recorder, ffmpeg, lame, lameLive;  // lame only for mp3
  // The same ffmpeg command line with no audio to record (loading, opening
  // both devices, the mix and the encoder set up, the file ended): its
  // start-up. lame on an empty input: its own.
  ProcessUsage ffmpegStartup, lameStartup;
  long recorderFileKiB = -1, ffmpegFileKiB = -1;
  // The recorder child's processor time up to its first line of code
  // (loading the program and its libraries), from its own getrusage; -1
  // when it did not report it.
  double recorderStartup = -1;
  // Its processor time for opening the devices and starting (the Start
  // call), and per minute of audio after the first kSettleSeconds up to the
  // stop; -1 when not reported.
  double recorderOpening = -1, recorderSteady = -1;
  // lame fed live: processor seconds per minute of audio over the same
  // stretch; -1 when not measured.
  double lameLiveSteady = -1;
  // A bare client capturing the same two sources (capture_alone.h), only
  // for mp3: its whole run, its processor seconds per minute of audio over
  // the same stretch and the chunks the server sent it a second.
  ProcessUsage captureAlone;
  double captureAloneSteady = -1, captureChunksPerSecond = -1;
  // Shared libraries mapped while recording (after kSettleSeconds), and
  // whether the filter library is among them; -1 when not read.
  int recorderLibraries = -1, ffmpegLibraries = -1;
  bool recorderMapsFilter = false;
  // Wall seconds from the recorder's Stop to its file's close event (where
  // the program lists the recording) and to Stop's return; -1 when not
  // reported.
  double stopToClosed = -1, stopReturned = -1;

  double PerMinute(const ProcessUsage& u) const { return seconds > 0 ? u.cpuSeconds * 60.0 / seconds : 0; }
  // The recorder's processor time against a reference's; 0 when the
  // reference was not measured.
  double VsFfmpeg() const { return Ratio(ffmpeg); }
  double VsLame() const { return Ratio(lame); }
  double VsLameLive() const { return Ratio(lameLive); }
  // The recording alone, as a running program pays for it: the child's
  // time less its start-up, against lame's whole process.
  double JobVsLame() const {
    return lame.ok && lame.cpuSeconds > 0 && recorderStartup >= 0
               ? (recorder.cpuSeconds - recorderStartup) / lame.cpuSeconds
               : 0;
  }
  // Loading and opening, what comes before the first audio, against
  // ffmpeg's start-up; 0 when either is missing.
  double StartupVsFfmpeg() const {
    return recorderStartup >= 0 && recorderOpening >= 0 && ffmpegStartup.ok && ffmpegStartup.cpuSeconds > 0
               ? (recorderStartup + recorderOpening) / ffmpegStartup.cpuSeconds
               : 0;
  }
  // lame's encoding alone, its start-up taken off, per minute of audio; -1
  // when not measured.
  double LameSteady() const {
    return lame.ok && lameStartup.ok && seconds > 0 ? (lame.cpuSeconds - lameStartup.cpuSeconds) * 60.0 / seconds : -1;
  }
  // The recorder's steady state against lame's encoding alone, and against
  // lame fed live over the same stretch; 0 when not measured.
  double SteadyVsLame() const { return recorderSteady > 0 && LameSteady() > 0 ? recorderSteady / LameSteady() : 0; }
  // Against the floor under a live recorder: lame's encoding plus the bare
  // capture of the same sources; 0 when either is missing.
  double SteadyVsFloor() const {
    return recorderSteady > 0 && LameSteady() > 0 && captureAloneSteady > 0
               ? recorderSteady / (LameSteady() + captureAloneSteady)
               : 0;
  }
  double SteadyVsLameLive() const {
    return recorderSteady > 0 && lameLiveSteady > 0 ? recorderSteady / lameLiveSteady : 0;
  }
  bool Ok(bool withLame, bool withFfmpeg = true) const {
    return recorder.ok && (!withFfmpeg || ffmpeg.ok) && (!withLame || lame.ok);
  }

 private:
  double Ratio(const ProcessUsage& reference) const {
    return reference.ok && reference.cpuSeconds > 0 ? recorder.cpuSeconds / reference.cpuSeconds : 0;
  }
};

// When the arguments are those MeasureRecorderRow starts this program
// with, runs the recorder's job, sets its exit code and returns true.
bool RunRecorderRowChild(int argc, char** argv, int* exitCode);

// The recorder's job, then ffmpeg's (and its start-up alone), then for mp3 lame's on the recorder's
// audio (decoded to 16-bit PCM beforehand, not counted), from the file and
// live. Needs PULSE_SERVER, ffmpeg and lame.
RecorderRow MeasureRecorderRow(const RecorderRowSetup& setup);

// The recorder's job alone, for its stop's figures (stopToClosed,
// stopReturned).
RecorderRow MeasureRecorderStop(const RecorderRowSetup& setup);

// Medians (and ranges) of the stop's figures over several runs of one job.
void PrintRecorderStops(const char* job, const std::vector<RecorderRow>& rows);

// The printed row: each job's processor time per minute of audio, peak
// memory, context switches, and the ratios.
void PrintRecorderRow(const char* job, const RecorderRow& row);

// Medians (and ranges) of the ratios over several runs of one job, ending
// with PrintRecorderFigures.
void PrintRecorderMedians(const char* job, const std::vector<RecorderRow>& rows);
// The medians' headline figures, one FIGURE line each (figure_line.h).
void PrintRecorderFigures(const char* job, const std::vector<RecorderRow>& rows);
