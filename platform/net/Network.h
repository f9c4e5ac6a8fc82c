#pragma once
// The network layer: a server and its clients (or a host: server and own client in one
// process), networked objects spawned from registered templates, commands, client calls and
// replicated variables. docs/network.md describes what goes on the wire.
//
// A networked component declares its wire surface as members:
//
//   class Client_Vehicle_Manager : public NetworkBehaviour {
//       IC_COMPONENT(Client_Vehicle_Manager)
//       using Self = Client_Vehicle_Manager;
//   public:
//       // Replicated variables: change bits 1, 2, ... in declaration order.
//       SyncVar<std::string> syncPlayerName{this, &Self::OnNameChange};
//       SyncVar<int32_t> syncPlayerDmgState{this, 3, &Self::OnDmgStateChange};
//       // Commands run on the server; client calls on every client. Channel 0 unless given.
//       Command<std::string> CmdSendServerMyName{this, "CmdSendServerMyName", &Self::DoCmdSendServerMyName};
//       ClientRpc<float, float, float, float> RpcMove{this, "RpcMove", &Self::DoRpcMove};
//
//       uint8_t networkChannel() const override { return 0; }       // state updates' channel
//       float networkSendInterval() const override { return 0.1f; }  // at most one update per 0.1 s
//
//       void OnNameChange(std::string newNameValue) { syncPlayerName = newNameValue; ... }
//       void DoCmdSendServerMyName(std::string MyName) { syncPlayerName = MyName; }
//       void DoRpcMove(float s, float a, float f, float h) { if (!isLocalPlayer()) RemoteMove(s, a, f, h); }
//       void start() override { if (isLocalPlayer()) CmdSendServerMyName(name); }
//   };
//
// A game's manager extends NetworkManager and overrides its events:
//
//   struct ChosenVehicleMessage {
//       int32_t ChosenVehicle = 0;
//       void serialize(NetWriter& w) const { w.write(ChosenVehicle); }
//       bool deserialize(NetReader& r) { return r.read(ChosenVehicle); }
//   };
//   void onClientSceneChanged(NetworkConnection&) override { clientReady(); addPlayer(0, ChosenVehicleMessage{n}); }
//   void onServerAddPlayer(NetworkConnection& conn, int slot, NetReader* extra) override {
//       ChosenVehicleMessage m;
//       if (!extra || !extra->read(m)) return;
//       GameObject* at = nextStartPosition();
//       GameObject* car = instantiate(PlayerPrefabs[m.ChosenVehicle], at->transform().position(), ...);
//       addPlayerForConnection(conn, *car, slot);
//   }
//
// Every networked template carries a NetworkIdentity on its root and is listed in the
// manager's `spawnPrefabs`; the server creates objects with `instantiate` + `spawn` (or
// `addPlayerForConnection`), and every client, late joiners too, builds the same template
// and receives its full state.

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkService.h"
#include "platform/net/Transport.h"
#include "platform/net/Wire.h"
