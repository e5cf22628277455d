#pragma once
// The settings the start-up dialogs read and write.
inline constexpr const char* kQSTSectionDevice = "Device";
inline constexpr const char* kQSTKeyPromptIfNoHW = "PromptIfNoHW"; // boolean, default true
inline constexpr const char* kQSTKeyPrefDevice = "PrefDevice";     // identity, default Dravik
inline constexpr const char* kQSTSectionDialogs = "Dialogs";
inline constexpr const char* kQSTKeyStartMsg = "StartMsg"; // boolean, default true
