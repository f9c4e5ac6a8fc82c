#pragma once
// The test drive: a closed circuit of sharp and gentle bends on open grass, the player's police
// car with the chase camera, the on-screen controls and the minimap, and two getaway cars
// lapping the circuit by themselves. For trying the cars (`--scene testdrive`).

namespace ic {

class Engine;

void buildTestDrive(Engine& engine);

}  // namespace ic
