#pragma once
// Media devices driven by command strings ("open ... Alias x", "play x
// notify", "stop x", ...). The wave-audio device plays WAVE files through the
// sound device's mixer and notifies the window it was given when a play with
// "notify" ends (successful), is stopped (aborted) or is replaced by another
// play with "notify" (superseded). There is no CD audio, sequencer or video
// device here: opening one fails as it does on a machine without it.
#include "platform/base/Types.h"

namespace plat::mci {

// Command results (0 = success).
namespace err {
constexpr u32 Ok = 0;
constexpr u32 InvalidDeviceId = 257;
constexpr u32 UnrecognizedKeyword = 259;
constexpr u32 UnrecognizedCommand = 261;
constexpr u32 Hardware = 262;
constexpr u32 InvalidDeviceName = 263;
constexpr u32 OutOfMemory = 264;
constexpr u32 CannotLoadDriver = 266;
constexpr u32 MissingCommandString = 267;
constexpr u32 ParamOverflow = 268;
constexpr u32 MissingParameter = 273;
constexpr u32 UnsupportedFunction = 274;
constexpr u32 FileNotFound = 275;
constexpr u32 OutOfRange = 282;
constexpr u32 DuplicateAlias = 289;
constexpr u32 BadTimeFormat = 293;
constexpr u32 InvalidFile = 296;
}  // namespace err

// The notification message and its flags (wParam = flags, lParam = device id).
constexpr u32 kNotifyMessage = 0x3B9;
constexpr u32 kNotifySuccessful = 0x1;
constexpr u32 kNotifySuperseded = 0x2;
constexpr u32 kNotifyAborted = 0x4;
constexpr u32 kNotifyFailure = 0x8;

// Sends a command; `ret` receives the answer of a status command.
u32 SendString(const char16_t* command, char16_t* ret, u32 retChars, void* notifyWindow);
// The device id of an open alias, 0 when none.
u32 GetDeviceId(const char16_t* alias);

// Who receives notifications: (window, flags, device id). The default posts
// kNotifyMessage to the program's message queue.
using NotifyHandler = void (*)(void* window, u32 flags, u32 deviceId);
void SetNotifyHandler(NotifyHandler handler);

}  // namespace plat::mci
