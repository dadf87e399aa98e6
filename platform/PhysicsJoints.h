#pragma once
// Joints of the rigid-body physics layer: the joint descriptions (fixed,
// revolute, spherical, D6) with their limits, springs, motors and drives, and
// the joint a scene makes from one (NxScene::createJoint). Included by
// platform/PhysicsSdk.h, whose declarations it uses.

#include <cstdint>

#include "platform/PhysicsSdk.h"

// ---- Joints ----

enum NxJointType : std::uint32_t {
    NX_JOINT_PRISMATIC = 0,
    NX_JOINT_REVOLUTE = 1,
    NX_JOINT_CYLINDRICAL = 2,
    NX_JOINT_SPHERICAL = 3,
    NX_JOINT_POINT_ON_LINE = 4,
    NX_JOINT_POINT_IN_PLANE = 5,
    NX_JOINT_DISTANCE = 6,
    NX_JOINT_PULLEY = 7,
    NX_JOINT_FIXED = 8,
    NX_JOINT_D6 = 9,
};

enum NxJointFlag : std::uint32_t {
    NX_JF_COLLISION_ENABLED = 1u << 1,
    // Drawn by the debug view; kept and ignored by the layer.
    NX_JF_VISUALIZATION = 1u << 2,
};

// The frame of each actor (a null actor is the world) in which the joint is
// anchored. Spherical, revolute, fixed and D6 joints are made; D6 joints lock
// the linear motions and leave the angular ones free.
struct NxJointDesc {
    NxJointType type = NX_JOINT_SPHERICAL;
    NxActor* actor[2] = {nullptr, nullptr};
    NxVec3 localAnchor[2];
    NxVec3 localAxis[2] = {{0, 0, 1}, {0, 0, 1}};
    NxVec3 localNormal[2] = {{1, 0, 0}, {1, 0, 0}};
    std::uint32_t jointFlags = NX_JF_COLLISION_ENABLED;
    void* userData = nullptr;
    // Break limits and solver tuning; kept and ignored by the layer.
    float maxForce = 3.4028235e38f;
    float maxTorque = 3.4028235e38f;
    float solverExtrapolationFactor = 1.0f;

    NxJointDesc() = default;
    NxJointDesc(const NxJointDesc&) = default;
    NxJointDesc& operator=(const NxJointDesc&) = default;
    // Descriptions of the kinds below are held through NxJointDesc handles.
    virtual ~NxJointDesc() = default;
};

// The typed joint descriptions. Their settings (limits, springs, motions,
// projection) are held for the code that builds joints from them; the layer
// makes a spherical, revolute, fixed or D6 joint from the base fields.
enum NxJointProjectionMode : std::uint32_t {
    NX_JPM_NONE = 0,
    NX_JPM_POINT_MINDIST = 1,
    NX_JPM_LINEAR_MINDIST = 2,
};

struct NxJointLimitDesc {
    float value = 0.0f;
    float restitution = 0.0f;
    float hardness = 1.0f;
};
struct NxJointLimitPairDesc {
    NxJointLimitDesc low;
    NxJointLimitDesc high;
};
struct NxJointLimitSoftDesc {
    float value = 0.0f;
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
};
struct NxJointLimitSoftPairDesc {
    NxJointLimitSoftDesc low;
    NxJointLimitSoftDesc high;
};
struct NxSpringDesc {
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f;
};
struct NxMotorDesc {
    float velTarget = 3.4028235e38f;
    float maxForce = 0.0f;
    bool freeSpin = false;
};
struct NxJointDriveDesc {
    std::uint32_t driveType = 0;
    float spring = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
};
struct NxQuat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct NxFixedJointDesc : NxJointDesc {
    NxFixedJointDesc() {
        type = NX_JOINT_FIXED;
        jointFlags = NX_JF_VISUALIZATION;
    }
};

enum NxRevoluteJointFlag : std::uint32_t {
    NX_RJF_LIMIT_ENABLED = 1u << 0,
    NX_RJF_MOTOR_ENABLED = 1u << 1,
    NX_RJF_SPRING_ENABLED = 1u << 2,
};
struct NxRevoluteJointDesc : NxJointDesc {
    NxRevoluteJointDesc() {
        type = NX_JOINT_REVOLUTE;
        jointFlags = NX_JF_VISUALIZATION;
    }
    NxJointLimitPairDesc limit;
    NxMotorDesc motor;
    NxSpringDesc spring;
    float projectionDistance = 1.0f;
    float projectionAngle = 0.0872665f;
    std::uint32_t flags = 0;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
};

enum NxSphericalJointFlag : std::uint32_t {
    NX_SJF_TWIST_LIMIT_ENABLED = 1u << 0,
    NX_SJF_SWING_LIMIT_ENABLED = 1u << 1,
    NX_SJF_TWIST_SPRING_ENABLED = 1u << 2,
    NX_SJF_SWING_SPRING_ENABLED = 1u << 3,
    NX_SJF_JOINT_SPRING_ENABLED = 1u << 4,
};
struct NxSphericalJointDesc : NxJointDesc {
    NxSphericalJointDesc() {
        type = NX_JOINT_SPHERICAL;
        jointFlags = NX_JF_VISUALIZATION;
    }
    NxVec3 swingAxis{0.0f, 0.0f, 1.0f};
    float projectionDistance = 1.0f;
    float projectionAngle = 0.0872665f;
    NxJointLimitPairDesc twistLimit;
    NxJointLimitDesc swingLimit;
    NxSpringDesc twistSpring;
    NxSpringDesc swingSpring;
    NxSpringDesc jointSpring;
    std::uint32_t flags = 0;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
};

enum NxD6JointMotion : std::uint32_t {
    NX_D6JOINT_MOTION_LOCKED = 0,
    NX_D6JOINT_MOTION_LIMITED = 1,
    NX_D6JOINT_MOTION_FREE = 2,
};
struct NxD6JointDesc : NxJointDesc {
    NxD6JointDesc() {
        type = NX_JOINT_D6;
        jointFlags = NX_JF_VISUALIZATION;
    }
    NxD6JointMotion xMotion = NX_D6JOINT_MOTION_FREE;
    NxD6JointMotion yMotion = NX_D6JOINT_MOTION_FREE;
    NxD6JointMotion zMotion = NX_D6JOINT_MOTION_FREE;
    NxD6JointMotion swing1Motion = NX_D6JOINT_MOTION_FREE;
    NxD6JointMotion swing2Motion = NX_D6JOINT_MOTION_FREE;
    NxD6JointMotion twistMotion = NX_D6JOINT_MOTION_FREE;
    NxJointLimitSoftDesc linearLimit;
    NxJointLimitSoftDesc swing1Limit;
    NxJointLimitSoftDesc swing2Limit;
    NxJointLimitSoftPairDesc twistLimit;
    NxJointDriveDesc xDrive, yDrive, zDrive, swingDrive, twistDrive, slerpDrive;
    NxVec3 drivePosition;
    NxQuat driveOrientation;
    NxVec3 driveLinearVelocity;
    NxVec3 driveAngularVelocity;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
    float projectionDistance = 0.1f;
    float projectionAngle = 0.0872665f;
    float gearRatio = 1.0f;
    std::uint32_t flags = 0;
};

class NxJoint {
public:
    NxJointType getType() const { return mDesc.type; }
    void* userData = nullptr;

private:
    friend class NxScene;
    NxJoint() = default;
    NxJointDesc mDesc;
    btTypedConstraint* mConstraint = nullptr;
};
