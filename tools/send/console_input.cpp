// The interactive console's readers.
#include "tools/send/console_input.h"

#include "tools/send/message_batch.h"

LineRead CPromptedLineInput::ReadLine(const char* pszPrompt, std::string* pstrLine) {
    m_Output.Show(pszPrompt);
    // The prompt is shown before every read, including a read that ends the input.
    return m_Input.ReadLine(pstrLine);
}

LineRead CEditedLineInput::ReadLine(const char* pszPrompt, std::string* pstrLine) {
    // The editor is asked only when no lines are pending, so a multi-line entry is handed out one
    // line per call, with no prompt in between.
    if (m_Pending.empty()) {
        std::string strText;
        switch (ReadEditedLine(m_pEditor, pszPrompt, &strText)) {
        case InputRead::Data:
            break;
        case InputRead::End:
            return LineRead::End;
        case InputRead::Interrupted:
            return LineRead::Interrupted;
        case InputRead::Failed:
            return LineRead::Failed;
        }
        size_t nStart = 0;
        // Splits at each '\n': "a\nb" queues "a" and "b", and "a\n" queues "a" and an empty line,
        // since the text after the last break is always queued.
        for (size_t nBreak; (nBreak = strText.find('\n', nStart)) != std::string::npos;
             nStart = nBreak + 1) {
            m_Pending.push_back(LineText(strText, nStart, nBreak));
        }
        m_Pending.push_back(LineText(strText, nStart, strText.size()));
    }
    *pstrLine = m_Pending.front();
    m_Pending.pop_front();
    return LineRead::Line;
}

void CEditedLineInput::Remember(const std::string& strLine) {
    RememberEditedLine(m_pEditor, strLine);
}
