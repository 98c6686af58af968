/*
 * Sends script text to the registered view, or holds it in a bounded queue until a write finds a
 * view. Registering a view does not flush the queue; the next write does, before adding its own
 * text. One non-recursive mutex guards both and stays held during the view's calls, so a view must
 * not call the locking functions here from its text methods.
 */
#include "scripting/ScriptConsole.h"

#include <deque>
#include <limits>
#include <mutex>
#include <utility>

namespace
{

/** The queue, the view and the lock that guards both; made on first use. */
struct ScriptConsoleState
{
    std::mutex lock;
    std::deque<std::string> queue;
    std::unique_ptr<ScriptConsoleView> view;
};

ScriptConsoleState& consoleState()
{
    static ScriptConsoleState state;
    return state;
}

juce::String decodeConsoleText (const char* text)
{
    // The check stops at the terminating zero, so the huge limit is never the real bound. One
    // invalid byte sends the whole text to the fallback.
    if (juce::CharPointer_UTF8::isValidString (text, std::numeric_limits<int>::max()))
        return juce::String::fromUTF8 (text);

    // Not UTF-8: show every byte as the Latin-1 character of its value, so nothing is lost.
    juce::String result;

    // Unsigned bytes keep 0xE9 at 233 (é); a signed char could turn negative.
    for (auto* byte = reinterpret_cast<const unsigned char*> (text); *byte != 0; ++byte)
        result += juce::String::charToString (static_cast<juce::juce_wchar> (*byte));

    return result;
}

} // namespace

void writeScriptConsole (const char* text)
{
    if (text == nullptr)
        text = "";

    auto& state = consoleState();
    const std::lock_guard<std::mutex> guard (state.lock);

    if (state.view != nullptr)
    {
        for (const auto& queued : state.queue)
            appendScriptConsoleText (state.view.get(), queued.c_str());

        state.queue.clear();
        appendScriptConsoleText (state.view.get(), text);
        return;
    }

    // With 100 texts waiting, the 101st pushes out the first and the size stays 100.
    if (state.queue.size() >= static_cast<size_t> (scriptConsoleQueueSize))
        state.queue.pop_front();

    state.queue.emplace_back (text);
}

// Takes no lock itself, because writeScriptConsole calls it with the mutex held.
void appendScriptConsoleText (ScriptConsoleView* console, const char* text)
{
    if (console == nullptr || text == nullptr)
        return;

    console->setConsoleText (console->getConsoleText() + decodeConsoleText (text));
}

void setScriptConsoleView (std::unique_ptr<ScriptConsoleView> view)
{
    auto& state = consoleState();
    std::unique_ptr<ScriptConsoleView> previous;

    {
        const std::lock_guard<std::mutex> guard (state.lock);
        previous = std::exchange (state.view, std::move (view));
    }

    // The old view is deleted outside the lock, so its destructor may write to the console.
    previous.reset();
}

// The lock covers only the read: the pointer is borrowed and dangles once the view is replaced or
// deleted.
ScriptConsoleView* getScriptConsoleView()
{
    auto& state = consoleState();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.view.get();
}

void deleteScriptConsoleView()
{
    setScriptConsoleView (nullptr);
}

std::vector<std::string> getQueuedScriptConsoleTexts()
{
    auto& state = consoleState();
    const std::lock_guard<std::mutex> guard (state.lock);
    return {state.queue.begin(), state.queue.end()};
}

void clearScriptConsoleQueue()
{
    auto& state = consoleState();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.queue.clear();
}
