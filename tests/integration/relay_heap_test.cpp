// The built module relays without the heap: under the stand-in's recording allocator, frames that
// issue commands, discard an over-long message or see their client leave take no block at all.
#include "plugin/command_protocol.h"
#include "tests/integration/loaded_module.h"
#include "tests/support/test_client.h"
#include "tier0/tier0_control.h"
#include "tools/host/plugin_by_position.h"
#include "tools/host/stand_in_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

size_t g_nIssuedCommands = 0;

void CountCommand(const char*, void*) {
    ++g_nIssuedCommands;
}

// 128 messages of 6 to 1022 bytes, every length class the relay handles.
std::vector<std::string> MixedBatch() {
    std::vector<std::string> messages;
    for (size_t i = 0; i < 128; ++i) {
        std::string strMessage = "echo ";
        strMessage.resize(6 + 1016 * i / 127, static_cast<char>('a' + i % 26));
        messages.push_back(strMessage);
    }
    return messages;
}

// A server's frame interval (66 frames a second): frames come at least this often, as on a
// server, also while the client has not been scheduled to write.
constexpr std::chrono::milliseconds FRAME_INTERVAL{15};

// Only a guard against a relay that stops reading; nothing here depends on how fast anything runs.
constexpr std::chrono::seconds RELAY_STALL_GUARD{30};

// What the client thread has done, for the frames to wait on.
class CClientProgress {
public:
    struct State {
        size_t m_nSent;
        bool m_bFinished; // everything written, and the client gone if it leaves
    };

    void Sent() {
        Change([](State* pState) { ++pState->m_nSent; });
    }
    void Finish() {
        Change([](State* pState) { pState->m_bFinished = true; });
    }

    State Now() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_State;
    }

    // Waits until the client has written more than nSent messages or is finished; false if it
    // did neither within waitTime.
    bool WaitPast(size_t nSent, std::chrono::milliseconds waitTime) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, waitTime, [this, nSent] {
            return m_State.m_bFinished || m_State.m_nSent > nSent;
        });
    }

private:
    template <typename Edit> void Change(Edit edit) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            edit(&m_State);
        }
        m_Changed.notify_all();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    State m_State{0, false};
};

struct RelayTraffic {
    const char* m_pszLabel;
    std::vector<std::string> m_Messages;
    bool m_bClientLeaves;
    size_t m_nCommands; // what the engine must receive
};

void PrintTo(const RelayTraffic& traffic, std::ostream* pStream) {
    *pStream << traffic.m_pszLabel;
}

class RelayHeap : public testing::TestWithParam<RelayTraffic> {
protected:
    void SetUp() override {
        g_nIssuedCommands = 0;
        SetServerCommandSink(&CountCommand, nullptr);
        std::string strError;
        ASSERT_TRUE(m_Module.Open(&strError)) << strError;
        m_Plugin = CPluginByPosition(m_Module.Plugin());
        m_bPluginLoaded = m_Plugin.LoadPlugin(&StandInEngineFactory, &StandInGameServerFactory);
        ASSERT_TRUE(m_bPluginLoaded) << "is another process holding the pipe's name?";
    }

    void TearDown() override {
        if (m_bPluginLoaded) {
            m_Plugin.UnloadPlugin();
        }
        m_Module.Close();
        SetServerCommandSink(nullptr, nullptr);
    }

    // Runs frames while a client of its own thread connects and writes the traffic, until it has
    // written everything (and has left, if it leaves), then until the engine has every command.
    // Frames go on for as long as the client writes, since on Windows a write waits while the
    // pipe is full: the client cannot finish unless frames read on. Only a relay that makes no
    // progress for RELAY_STALL_GUARD ends them early; that is reported, and the plug-in unloaded,
    // which fails the client's waiting write, so the client always ends.
    void RelayFromClient(const RelayTraffic& traffic) {
        CClientProgress progress;
        std::promise<bool> connected;
        std::promise<void> framesDone;
        std::shared_future<void> framesDoneFuture = framesDone.get_future().share();
        std::thread client([&traffic, &progress, &connected, framesDoneFuture] {
            {
                CTestClient pipeClient;
                const bool bConnected = pipeClient.Connect(COMMAND_PIPE_NAME);
                connected.set_value(bConnected);
                for (size_t i = 0; bConnected && i < traffic.m_Messages.size() &&
                                   pipeClient.Send(traffic.m_Messages[i]);
                     ++i) {
                    progress.Sent();
                }
                if (!traffic.m_bClientLeaves) {
                    // Still connected while the frames below find nothing more to read.
                    progress.Finish();
                    framesDoneFuture.wait();
                }
            }
            progress.Finish();
        });
        const bool bConnected = connected.get_future().get();
        EXPECT_TRUE(bConnected) << "the client could not connect";
        using Clock = std::chrono::steady_clock;
        Clock::time_point lastProgress = Clock::now();
        for (;;) {
            const CClientProgress::State before = progress.Now();
            if (before.m_bFinished) {
                break;
            }
            const size_t nIssuedBefore = g_nIssuedCommands;
            m_Plugin.OnGameFrame(true);
            // The next frame as soon as the client has written more, else after a frame interval.
            if (progress.WaitPast(before.m_nSent, FRAME_INTERVAL) ||
                g_nIssuedCommands != nIssuedBefore) {
                lastProgress = Clock::now();
            } else if (Clock::now() - lastProgress > RELAY_STALL_GUARD) {
                ADD_FAILURE() << "the relay stopped reading after " << g_nIssuedCommands
                              << " commands; the client had written " << before.m_nSent;
                m_Plugin.UnloadPlugin();
                m_bPluginLoaded = false;
                break;
            }
        }
        // All that was written is queued now: a few frames read it, each up to its limit.
        for (int nFrame = 0;
             m_bPluginLoaded && nFrame < 100 && g_nIssuedCommands < traffic.m_nCommands; ++nFrame) {
            m_Plugin.OnGameFrame(true);
        }
        // A few more frames read on to the end of the queue: "no data yet" for a client that
        // stays, the recycling of the connection for one that left.
        for (int nFrame = 0; m_bPluginLoaded && nFrame < 3; ++nFrame) {
            m_Plugin.OnGameFrame(true);
        }
        framesDone.set_value();
        client.join();
        EXPECT_EQ(progress.Now().m_nSent, traffic.m_Messages.size()) << "a write failed";
        if (m_bPluginLoaded) {
            m_Plugin.OnGameFrame(true);
        }
    }

    CLoadedModule m_Module;
    CPluginByPosition m_Plugin{nullptr};
    bool m_bPluginLoaded = false;
};

TEST_P(RelayHeap, FramesTakeNoBlockAndReleaseNone) {
    Tier0_ResetCounts();
    const int32_t nLiveBlocks = Tier0_GetLiveBlockCount();

    RelayFromClient(GetParam());

    EXPECT_EQ(g_nIssuedCommands, GetParam().m_nCommands);
    for (int nPosition : {TIER0_ALLOCATE_TAGGED, TIER0_ALLOCATE, TIER0_REALLOCATE_TAGGED,
                          TIER0_REALLOCATE, TIER0_RELEASE}) {
        EXPECT_EQ(Tier0_GetCallCount(nPosition), 0u) << "allocator operation " << nPosition;
    }
    EXPECT_EQ(Tier0_GetLiveBlockCount(), nLiveBlocks);
}

INSTANTIATE_TEST_SUITE_P(
    Traffic, RelayHeap,
    testing::Values(
        RelayTraffic{"SilentClient", {}, false, 0},
        RelayTraffic{"OneMessageAndLeave", {"status"}, true, 1},
        RelayTraffic{"LongestMessage", {std::string(COMMAND_MESSAGE_MAX, 'x')}, true, 1},
        RelayTraffic{"OverLongBetweenTwo", {"echo a", std::string(1023, 'y'), "echo b"}, true, 2},
        RelayTraffic{"EmbeddedNul", {std::string("echo a\0b", 8)}, true, 1},
        RelayTraffic{"MixedBatchOf128", MixedBatch(), false, 128}),
    [](const testing::TestParamInfo<RelayTraffic>& info) { return info.param.m_pszLabel; });

} // namespace
