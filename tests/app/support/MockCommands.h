/*
 * Turns the commands below into mocked calls, so a test can set expectations on their number,
 * order and arguments.
 */
#pragma once
// The document commands as a GoogleTest mock: a test says which it expects and what they answer.
#include <gmock/gmock.h>

#include <cstdint>

#include "app/IQSTUtilityCommands.h"

class MockCommands : public IQSTUtilityCommands {
public:
    MOCK_METHOD(void, ShowAbout, (), (override));
    MOCK_METHOD(bool, Save, (), (override));
    MOCK_METHOD(bool, SaveAs, (), (override));
    MOCK_METHOD(void, Open, (), (override));
    MOCK_METHOD(void, New, (), (override));
    MOCK_METHOD(void, OpenSupportPage, (), (override));
    MOCK_METHOD(void, OpenHelp, (), (override));
    MOCK_METHOD(void, ShowPreferences, (), (override));
    MOCK_METHOD(void, Undo, (), (override));
    MOCK_METHOD(void, Redo, (), (override));
    MOCK_METHOD(void, LookForController, (), (override));
    MOCK_METHOD(void, OpenRecent, (std::uint32_t), (override));
    MOCK_METHOD(bool, OpenFileEvent, (const TvStringEx&), (override));
    // With no action set, gmock returns false here, as for the other bool commands, so a test that
    // needs a yes must set it.
    MOCK_METHOD(bool, ConfirmClose, (), (override));
};
