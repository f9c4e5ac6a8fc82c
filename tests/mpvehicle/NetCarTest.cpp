// The car between a host and a client: the owner drives and sends its inputs, the server
// passes them on, the other copies show steering, brake lights and throttle but get no
// torque, and the owner's own copy ignores what comes back. Over ENet on 127.0.0.1 and over
// the in-process loopback.

#include "MpCarFixture.h"

#include "platform/net/Network.h"
#include "platform/net/NetworkWorld.h"
#include "platform/render/ParticleSystem.h"
#include "scenes/multiplayer/CarTestScene.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace ic;
using namespace ic::test;

namespace {

enum class Backend { Enet, Loopback };

struct CarNode {
    CarNode(const std::string& name, Backend backend, LoopbackHub& hub)
        : engine(EngineConfig{.logName = name, .logToStderr = false, .seed = 3}) {
        input = &engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        NetworkSettings s;
        if (backend == Backend::Loopback) s.makeTransport = [&hub](Log&) { return makeLoopbackTransport(hub); };
        net = &engine.addService(std::make_unique<NetworkService>(engine, s));
        registerVehicleTemplates(engine);
        registerCarTestScenes(engine);
        engine.loadSceneNow(kCarTestScene);
    }
    NetworkManager& manager() { return *engine.find("NetworkManager")->getComponent<NetworkManager>(); }
    NetworkWorld& world() { return net->world(); }
    std::vector<CarController_Unet*> cars() {
        std::vector<CarController_Unet*> out;
        for (auto& [netId, id] : world().objects())
            if (!id->gameObject().destroyed())
                if (auto* c = id->gameObject().getComponent<CarController_Unet>()) out.push_back(c);
        return out;
    }
    CarController_Unet* car(uint32_t netId) {
        for (auto* c : cars())
            if (c->netId() == netId) return c;
        return nullptr;
    }
    CarController_Unet* localCar() {
        for (auto* c : cars())
            if (c->isLocalPlayer()) return c;
        return nullptr;
    }
    // What the player-vehicle state does for the owner: the input reader goes on.
    void takeTheWheel() { localCar()->gameObject().getComponent<CarUserControl_Unet>()->setEnabled(true); }
    void axis(const char* name, float v) { input->setAxisOverride(name, v); }

    Engine engine;
    Input* input = nullptr;
    NetworkService* net = nullptr;
};

class NetCar : public testing::TestWithParam<Backend> {
protected:
    LoopbackHub hub;
    std::unique_ptr<CarNode> host, client;

    void SetUp() override {
        host = std::make_unique<CarNode>("host", GetParam(), hub);
        hub.setClock([this] { return host->engine.time().unscaledTime(); });
        host->manager().networkPort = 0;  // any free port
        ASSERT_TRUE(host->manager().startHost());
        step(2);
        client = std::make_unique<CarNode>("client", GetParam(), hub);
        client->manager().networkPort = host->world().boundPort();
        ASSERT_TRUE(client->manager().startClient());
        ASSERT_TRUE(stepUntil([&] { return host->cars().size() == 2 && client->cars().size() == 2; }));
        ASSERT_NE(host->localCar(), nullptr);
        ASSERT_NE(client->localCar(), nullptr);
        host->takeTheWheel();
        client->takeTheWheel();
        step(10);
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            for (CarNode* n : {host.get(), client.get()})
                if (n) n->engine.frame(0.02, false);
            if (GetParam() == Backend::Enet) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    bool stepUntil(const std::function<bool()>& done, int frames = 300) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
};

TEST_P(NetCar, TheOwnersInputsReachTheOtherCopiesAsSteeringLightsAndThrottleOnly) {
    CarController_Unet& mine = *client->localCar();
    CarController_Unet& onHost = *host->car(mine.netId());
    ASSERT_FALSE(onHost.isLocalPlayer());

    client->axis("Vertical", 1);
    client->axis("Horizontal", 0.5f);
    ASSERT_TRUE(stepUntil([&] { return onHost.AccelInput == 1; }));
    step(100);
    // The owner drives and its revs rise.
    EXPECT_GT(mine.CurrentSpeed(), 8);
    EXPECT_GT(mine.Revs, 0.1f);
    // The host's copy turns its front wheels and reads the throttle, but drives nothing.
    EXPECT_FLOAT_EQ(onHost.m_SteerAngle, 0.5f * onHost.m_MaximumSteerAngle);
    EXPECT_FLOAT_EQ(onHost.m_WheelColliders[0]->steerAngle(), onHost.m_SteerAngle);
    EXPECT_FLOAT_EQ(onHost.m_WheelColliders[1]->steerAngle(), onHost.m_SteerAngle);
    EXPECT_EQ(onHost.Revs, 0);
    EXPECT_EQ(onHost.m_GearNum, 0);
    for (auto* w : onHost.m_WheelColliders) {
        EXPECT_EQ(w->motorTorque(), 0);
        EXPECT_EQ(w->brakeTorque(), 0);
    }
    EXPECT_LT(onHost.CurrentSpeed(), 0.5f);  // its motion is not this model's to make
    EXPECT_FALSE(onHost.BrakeLightsOn());
    // Nor does it show smoke or skid sounds: only the owner's copy runs the wheel checks.
    for (auto* fx : onHost.m_WheelEffects) {
        EXPECT_FALSE(fx->skidding());
        EXPECT_FALSE(fx->PlayingAudio());
    }
    EXPECT_EQ(onHost.m_WheelEffects[0]->skidParticles->aliveCount(), 0u);

    // The handbrake locks the rear wheels: the owner's copy skids with one skid sound, the
    // host's copy shows nothing of it.
    client->axis("Jump", 1);
    auto skids = [](CarController_Unet& c, bool sound) {
        int n = 0;
        for (auto* fx : c.m_WheelEffects) n += sound ? fx->PlayingAudio() : fx->skidding();
        return n;
    };
    ASSERT_TRUE(stepUntil([&] { return skids(mine, false) >= 2; }, 30));
    step(5);
    EXPECT_EQ(skids(mine, true), 1);
    EXPECT_EQ(skids(onHost, false), 0);
    EXPECT_EQ(skids(onHost, true), 0);
    client->axis("Jump", 0);

    client->axis("Vertical", -1);
    ASSERT_TRUE(stepUntil([&] { return onHost.BrakeLightsOn(); }, 60));
    EXPECT_TRUE(mine.BrakeLightsOn());
    EXPECT_EQ(onHost.BrakeInput, 1);
    EXPECT_EQ(onHost.AccelInput, 0);
    client->axis("Vertical", 0);
    ASSERT_TRUE(stepUntil([&] { return !onHost.BrakeLightsOn(); }, 60));
}

TEST_P(NetCar, TheOwnersCopyIgnoresTheRelayedCall) {
    CarController_Unet& mine = *client->localCar();
    CarController_Unet& onHost = *host->car(mine.netId());
    client->axis("Horizontal", 0.5f);
    client->axis("Vertical", -1);
    ASSERT_TRUE(stepUntil([&] { return onHost.BrakeLightsOn(); }, 60));
    mine.gameObject().getComponent<CarUserControl_Unet>()->setEnabled(false);
    step(5);
    // The server relays other inputs for the client's car: every copy but the owner's shows them.
    onHost.RpcMove(-1, 1, 1, 0);
    EXPECT_FLOAT_EQ(onHost.m_SteerAngle, -onHost.m_MaximumSteerAngle);  // the host's copy, at once
    EXPECT_FALSE(onHost.BrakeLightsOn());
    step(20);
    EXPECT_FLOAT_EQ(mine.m_SteerAngle, 0.5f * mine.m_MaximumSteerAngle);
    EXPECT_TRUE(mine.BrakeLightsOn());
    EXPECT_EQ(mine.AccelInput, 0);
}

TEST_P(NetCar, TheHostsOwnCarSendsNoMessageButItsClientsSeeItsInputs) {
    CarController_Unet& hostCar = *host->localCar();
    CarController_Unet& onClient = *client->car(hostCar.netId());
    ASSERT_FALSE(onClient.isLocalPlayer());
    // The client's car stands idle: its input reader would stream commands every step.
    client->localCar()->gameObject().getComponent<CarUserControl_Unet>()->setEnabled(false);
    step(20);
    TransportStats before = host->world().serverStats();
    double from = host->engine.time().unscaledTime();
    host->axis("Horizontal", -1);
    host->axis("Vertical", 1);
    ASSERT_TRUE(stepUntil([&] { return onClient.AccelInput == 1; }, 60));
    step(80);
    const double seconds = host->engine.time().unscaledTime() - from;
    EXPECT_FLOAT_EQ(onClient.m_SteerAngle, -onClient.m_MaximumSteerAngle);
    EXPECT_EQ(onClient.Revs, 0);
    EXPECT_GT(hostCar.CurrentSpeed(), 5);
    EXPECT_GT(host->world().serverStats().packetsSent, before.packetsSent);  // the relayed calls
    // ENet's acknowledgements and the layer's round trips aside (the client's ping and its answer
    // to the server's, each second) nothing comes back: the host's own commands ran in place.
    if (GetParam() == Backend::Loopback) {
        const auto roundTrips = static_cast<uint64_t>(2 * (std::ceil(seconds / kPingInterval) + 1));
        EXPECT_LE(host->world().serverStats().packetsReceived - before.packetsReceived, roundTrips);
    }
}

TEST_P(NetCar, TheCallsTravelOnTheReliableChannelAndTheComponentOnTheOther) {
    CarController_Unet& car = *host->localCar();
    EXPECT_EQ(car.networkChannel(), 1);
    EXPECT_TRUE(car.syncVars().empty());
    ASSERT_EQ(car.remoteCalls().size(), 2u);
    EXPECT_EQ(car.CmdMove.name(), "CmdMove");
    EXPECT_EQ(car.CmdMove.hash(), 0xCEE076D2u);
    EXPECT_EQ(car.CmdMove.channel(), 0);
    EXPECT_EQ(car.CmdMove.kind(), CallKind::Command);
    EXPECT_EQ(car.RpcMove.name(), "RpcMove");
    EXPECT_EQ(car.RpcMove.channel(), 0);
    EXPECT_EQ(car.RpcMove.kind(), CallKind::ClientRpc);
    EXPECT_EQ(car.CmdMove.forms(), (std::vector<std::string_view>{"float", "float", "float", "float"}));
}

std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Enet ? "Enet" : "Loopback";
}

INSTANTIATE_TEST_SUITE_P(Backends, NetCar, testing::Values(Backend::Enet, Backend::Loopback), backendName);

}  // namespace
