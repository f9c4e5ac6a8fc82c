/*
 * Runs cars on Bullet's btRaycastVehicle in a world of its own, over an infinite plane or a flat
 * triangle grid. The constructor builds the ground, addCar adds a four-wheeled car and returns its
 * index, setInputs stores forces, brakes and steering on its wheels, and step advances all cars
 * together. Impl owns what the world points to, so its member order and destructor matter.
 */
#include "platform/physics/baseline/RaycastVehicleBaseline.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

namespace ic::baseline {

namespace {
// The same car as TestCarOptions' defaults.
constexpr float kMass = 1500;
constexpr float kComDrop = 0.15f;
constexpr float kRadius = 0.34f;
constexpr float kTravel = 0.25f;
constexpr float kSpring = 35000;
constexpr float kDamper = 3000;
constexpr float kGrip = 1.1f;
}  // namespace

struct RaycastVehicleBaseline::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the parts it uses and before the bodies, so it outlives the bodies and is
    // destroyed before its dispatcher, broadphase and solver.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btDefaultVehicleRaycaster raycaster{&world};
    btBoxShape chassisBox{btVector3(0.9f, 0.3f, 2.1f)};
    btCompoundShape chassis;
    std::unique_ptr<btCollisionShape> groundShape;
    std::unique_ptr<btTriangleIndexVertexArray> groundMesh;
    // Bullet's mesh array keeps pointers into these two vectors, not copies, so they must not grow
    // once the mesh is built.
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btRigidBody> ground;
    struct Car {
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btRaycastVehicle> vehicle;
    };
    std::vector<Car> cars;
    btRaycastVehicle::btVehicleTuning tuning;

    Impl() {
        world.setGravity(btVector3(0, -9.81f, 0));
        // The chassis box sits above the centre of mass, as in the test car.
        chassis.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, kComDrop, 0)), &chassisBox);
        tuning.m_suspensionStiffness = kSpring / kMass;  // Bullet's vehicle counts per unit of chassis mass
        // 35000 / 1500 gives a stiffness of about 23.3, and 3000 / 1500 a damping of 2 both ways.
        tuning.m_suspensionCompression = kDamper / kMass;
        tuning.m_suspensionDamping = kDamper / kMass;
        tuning.m_maxSuspensionTravelCm = kTravel * 100;
        tuning.m_frictionSlip = kGrip;
        tuning.m_maxSuspensionForce = 60000;
    }
    // Members are destroyed after this body runs, cars and ground before the world, so each is
    // unregistered here while its pointer is still valid.
    ~Impl() {
        for (auto& c : cars) {
            world.removeVehicle(c.vehicle.get());
            world.removeRigidBody(c.body.get());
        }
        if (ground) world.removeRigidBody(ground.get());
    }
};

RaycastVehicleBaseline::RaycastVehicleBaseline(const BaselineOptions& o) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    if (!o.meshGround) {
        m.groundShape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
    } else {
        // 100 quads over 400 m give a 4 m step, 101 × 101 vertices from -200 to 200, and 20000
        // triangles. The count divides the size, so it must be at least 1.
        const int n = o.meshQuads;
        const float step = o.meshSize / static_cast<float>(n), half = o.meshSize * 0.5f;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                m.vertices.insert(m.vertices.end(), {-half + step * i, 0.0f, -half + step * j});
        auto at = [n](int i, int j) { return j * (n + 1) + i; };
        // Both triangles of a quad are wound so that their normals point up.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                m.indices.insert(m.indices.end(),
                                 {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        m.groundMesh = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(m.indices.size() / 3),
                                                                    m.indices.data(), 3 * static_cast<int>(sizeof(int)),
                                                                    static_cast<int>(m.vertices.size() / 3),
                                                                    m.vertices.data(),
                                                                    3 * static_cast<int>(sizeof(btScalar)));
        m.groundShape = std::make_unique<btBvhTriangleMeshShape>(m.groundMesh.get(), true);
    }
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, m.groundShape.get());
    m.ground = std::make_unique<btRigidBody>(info);
    m.world.addRigidBody(m.ground.get());
}

RaycastVehicleBaseline::~RaycastVehicleBaseline() = default;

int RaycastVehicleBaseline::addCar(Vec3 p, float heading) {
    Impl& m = *impl_;
    btVector3 inertia;
    m.chassis.calculateLocalInertia(kMass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &m.chassis, inertia);
    Impl::Car car;
    car.body = std::make_unique<btRigidBody>(info);
    // Each spring carries 1500 × 9.81 / 4 ≈ 3679 N at rest and shortens by 3679 / 35000 ≈ 0.105 m.
    // That puts the centre of mass 0.1 + 0.25 - 0.105 + 0.34 - 0.15 ≈ 0.435 m up, so the car
    // starts near its settled height.
    const float rest = 0.1f + kTravel - kMass * 9.81f / 4 / kSpring + kRadius - kComDrop;
    car.body->setCenterOfMassTransform(
        btTransform(btQuaternion(btVector3(0, 1, 0), heading * kDegToRad), btVector3(p.x, p.y + rest, p.z)));
    // Bullet would otherwise put a resting car to sleep, and setting wheel inputs does not wake a
    // body.
    car.body->setActivationState(DISABLE_DEACTIVATION);
    m.world.addRigidBody(car.body.get());
    car.vehicle = std::make_unique<btRaycastVehicle>(m.tuning, car.body.get(), &m.raycaster);
    car.vehicle->setCoordinateSystem(0, 1, 2);
    const btVector3 down(0, -1, 0), axle(-1, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear; setInputs relies on this order.
        const float x = (i % 2 == 0 ? -0.8f : 0.8f), z = (i < 2 ? 1.3f : -1.3f);
        // Mounts are 0.1 m below the chassis centre, which is kComDrop above the centre of mass.
        car.vehicle->addWheel(btVector3(x, kComDrop - 0.1f, z), down, axle, kTravel, kRadius, m.tuning, i < 2);
    }
    m.world.addVehicle(car.vehicle.get());
    // Moving a Car moves only its pointers, so the addresses the world holds stay valid when the
    // vector grows.
    m.cars.push_back(std::move(car));
    return static_cast<int>(m.cars.size()) - 1;
}

void RaycastVehicleBaseline::setInputs(int i, float rearTorque, float brake, float steer) {
    btRaycastVehicle& v = *impl_->cars[static_cast<size_t>(i)].vehicle;
    for (int w = 0; w < 4; ++w) {
        // Bullet takes a force at the tread: 340 N·m over a 0.34 m radius becomes 1000 N.
        v.applyEngineForce(w >= 2 ? rearTorque / kRadius : 0, w);
        v.setBrake(brake, w);
        if (w < 2) v.setSteeringValue(steer * kDegToRad, w);
    }
}

// With a substep limit of 0, Bullet takes one step of dt itself instead of splitting it into fixed
// steps.
void RaycastVehicleBaseline::step(float dt) { impl_->world.stepSimulation(dt, 0); }

int RaycastVehicleBaseline::carCount() const { return static_cast<int>(impl_->cars.size()); }

// Gives the centre of mass, so a settled car reads about 0.435 m above the ground.
Vec3 RaycastVehicleBaseline::position(int i) const {
    const btVector3 p = impl_->cars[static_cast<size_t>(i)].body->getCenterOfMassPosition();
    return {p.x(), p.y(), p.z()};
}

Vec3 RaycastVehicleBaseline::forward(int i) const {
    const btVector3 f = impl_->cars[static_cast<size_t>(i)].vehicle->getForwardVector();
    return {f.x(), f.y(), f.z()};
}

float RaycastVehicleBaseline::speed(int i) const {
    return impl_->cars[static_cast<size_t>(i)].body->getLinearVelocity().length();
}

}  // namespace ic::baseline
