// What the recorder tells the user with the end of a recording (its
// last text, or the note beside it): the texts as they stand in the tip.
#pragma once

extern const wchar_t* const kTextNoSource;  // "没有可录制的音频源。"
// No source opened because the sound server does not answer.
extern const wchar_t* const kTextSoundServerNotAnswering;  // "声音服务没有响应，无法录音。"
// Told with the end of a recording of both whose other source did not
// open: it went on with the one that did.
extern const wchar_t* const kTextWithoutSystemSound;  // "系统声音无法录制，本次录音只有麦克风的声音。"
extern const wchar_t* const kTextWithoutMicrophone;  // "麦克风无法录制，本次录音只有系统声音。"
extern const wchar_t* const kTextSoundServerLost;    // "声音服务已断开，录制已停止。"
// The volume ran low after the user's stop, while its audio was still
// being written: the recording holds everything up to the stop, and the
// volume is full all the same. (kTextDiskFull is for a recording the full
// volume cut short.)
extern const wchar_t* const kTextDiskFullKeptWhole;  // "磁盘空间不足，录音已完整保存。"
// Told with the end of a recording that holds silence where the sound
// server handed nothing on for a while: %.1f, the seconds in all.
extern const wchar_t* const kTextGapsFilled;  // "录音中有 %.1f 秒声音服务没有送来声音，那里是静音。"
// Told with the end of a recording of both whose other source could not
// open because the sound server did not answer: %.1f, the seconds the
// source is silent from the recording's beginning until the server
// answered and it opened.
// "声音服务 %.1f 秒没有响应，录音开头这段时间没有麦克风的声音。"
extern const wchar_t* const kTextMicrophoneAfterServer;
// "声音服务 %.1f 秒没有响应，录音开头这段时间没有系统声音。"
extern const wchar_t* const kTextSystemSoundAfterServer;
// A recording whose file got no audio at all (its keys came before its
// sources had any): the file is removed rather than listed as a recording
// no player opens.
extern const wchar_t* const kTextNothingRecorded;  // "这次录音没有录到任何声音，没有留下文件。"
