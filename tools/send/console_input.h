// The interactive console's readers: lines edited with the platform's line editor, which keeps a
// history, or, where there is none, plain lines after a prompt.
#pragma once

#include <deque>
#include <string>

#include "platform/tools/line_editor.h"
#include "tools/send/line_input.h"
#include "tools/send/line_modes.h"

// Shows the prompt, then reads a line as the input gives it; remembers nothing.
class CPromptedLineInput final : public IConsoleInput {
public:
    CPromptedLineInput(ILineInput& input, ILineModeOutput& output)
        : m_Input(input), m_Output(output) {}

    LineRead ReadLine(const char* pszPrompt, std::string* pstrLine) override;
    void Remember(const std::string&) override {}

private:
    ILineInput& m_Input;
    ILineModeOutput& m_Output;
};

// Lines from an open line editor, which it closes when done.
class CEditedLineInput final : public IConsoleInput {
public:
    explicit CEditedLineInput(LineEditor* pEditor) : m_pEditor(pEditor) {}
    CEditedLineInput(const CEditedLineInput&) = delete;
    CEditedLineInput& operator=(const CEditedLineInput&) = delete;
    ~CEditedLineInput() { CloseLineEditor(m_pEditor); }

    // A line break typed into the line (Ctrl-V Ctrl-J) ends a line, as it does in a batch.
    LineRead ReadLine(const char* pszPrompt, std::string* pstrLine) override;
    void Remember(const std::string& strLine) override;

private:
    LineEditor* m_pEditor;
    std::deque<std::string> m_Pending; // the lines after such a line break
};
