#pragma once
// The two controller models, their identities and their controls, in the order the editor
// lists them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum ControllerModel : std::uint8_t {
    kModelPellor = 1,
    kModelDravik = 2,
};

// Family 0x0011 in the upper 16 bits, the member (= model code) in the lower 16.
constexpr std::uint32_t kIdentityPellor = 0x00110001u;
constexpr std::uint32_t kIdentityDravik = 0x00110002u;
constexpr std::uint32_t kNoDeviceIdentity = 0xFFFFFFFFu;

constexpr std::size_t kPellorControlCount = 7;
constexpr std::size_t kDravikControlCount = 17;
constexpr std::size_t kPellorDumpLength = 81;
constexpr std::size_t kDravikDumpLength = 181;

// Only the Pellor's identity gives the Pellor; anything else, no device included, the Dravik.
constexpr ControllerModel ModelFromIdentity(std::uint32_t identity) {
    return identity == kIdentityPellor ? kModelPellor : kModelDravik;
}

constexpr std::uint32_t IdentityOfModel(ControllerModel model) {
    return model == kModelPellor ? kIdentityPellor : kIdentityDravik;
}

// The continuous pedals (13, 14, 15) take only Unassigned or MIDI CC, in the mode Pedal.
constexpr bool IsPedalControl(std::uint8_t control) {
    return control >= 13 && control <= 15;
}

struct ControlDescriptor {
    std::uint8_t control;
    std::string_view defaultName;
    std::uint32_t group; // four-character string group
    std::uint32_t id;    // four-character string id
};

// The controls of a model in row order. Any value other than kModelPellor gives the Dravik's.
std::span<const ControlDescriptor> ControlsOfModel(ControllerModel model);
