// Joints: Bullet constraints made from joint descriptions between two
// actors (or an actor and the world), and their release.

#include <algorithm>

#include "platform/PhysicsSdk_local.h"

namespace {

// Makes Bullet constraints from joint descriptions and takes them down again. A missing actor is
// replaced by Bullet's shared fixed body, which stands for the world. A created joint is entered
// in the world, in the list of each of its actors and in the scene's list, and releasing it undoes
// all three before the memory goes. Both directions wait for a pending step before they touch the
// world.
btRigidBody& jointBody(NxActor* actor, btRigidBody* (*bodyOf)(NxActor*)) {
    return actor ? *bodyOf(actor) : btTypedConstraint::getFixedBody();
}

} // namespace

NxJoint* NxScene::createJoint(const NxJointDesc& desc) {
    NxSceneImpl& scene = *mImpl;
    if (!desc.actor[0] && !desc.actor[1]) {
        mSdk->report(NXE_INVALID_PARAMETER, "a joint needs at least one actor");
        return nullptr;
    }
    if (scene.pending)
        scene.waitForStep();
    auto bodyOf = [](NxActor* actor) { return actor->mImpl->body; };
    btRigidBody& a = jointBody(desc.actor[0], bodyOf);
    btRigidBody& b = jointBody(desc.actor[1], bodyOf);
    // The joint frame of each side in its body's frame: anchor, with the
    // axis as x and the normal as y.
    btTransform frames[2];
    for (int i = 0; i < 2; ++i) {
        btVector3 x = toBt(desc.localAxis[i]).normalized();
        btVector3 y = toBt(desc.localNormal[i]);
        // Takes out the part of the normal that lies along the axis: axis (0,0,1) and normal
        // (1,0,1) leave (1,0,0). When nothing is left, the two were parallel and any perpendicular
        // serves.
        y = (y - x * x.dot(y));
        if (y.fuzzyZero()) {
            btVector3 unused;
            btPlaneSpace1(x, y, unused);
        }
        y.normalize();
        btVector3 z = x.cross(y);
        // The constructor takes rows, so this order makes x, y and z the columns; the hinge case
        // reads its axis back as column 0.
        btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        btTransform local(basis, toBt(desc.localAnchor[i]));
        // Anchors are given in the actor's frame, while Bullet places a body by its centre of
        // mass. With that centre at (0,1,0) and no rotation, anchor (0,3,0) becomes (0,2,0).
        btTransform massInverse =
            desc.actor[i] ? desc.actor[i]->mImpl->massFrameInverse : btTransform::getIdentity();
        frames[i] = massInverse * local;
    }
    btTypedConstraint* constraint = nullptr;
    switch (desc.type) {
    case NX_JOINT_SPHERICAL:
        constraint = new btPoint2PointConstraint(a, b, frames[0].getOrigin(), frames[1].getOrigin());
        break;
    case NX_JOINT_REVOLUTE:
        constraint =
            new btHingeConstraint(a, b, frames[0].getOrigin(), frames[1].getOrigin(),
                                  frames[0].getBasis().getColumn(0), frames[1].getBasis().getColumn(0));
        break;
    case NX_JOINT_FIXED: {
        // Keeps the bodies' present relative pose.
        btTransform frameB = b.getWorldTransform().inverse() * a.getWorldTransform() * frames[0];
        // The second actor's own anchor and axes play no part here: frameB is chosen so that both
        // frames coincide in the world now.
        constraint = new btFixedConstraint(a, b, frames[0], frameB);
        break;
    }
    case NX_JOINT_D6: {
        auto* d6 = new btGeneric6DofSpring2Constraint(a, b, frames[0], frames[1]);
        d6->setLinearLowerLimit(btVector3(0, 0, 0));
        d6->setLinearUpperLimit(btVector3(0, 0, 0));
        // A lower limit above the upper one leaves that axis free in Bullet, while the equal
        // linear limits above lock theirs.
        d6->setAngularLowerLimit(btVector3(1, 1, 1));
        d6->setAngularUpperLimit(btVector3(-1, -1, -1));
        constraint = d6;
        break;
    }
    // Nothing has been registered yet, so there is nothing to undo.
    default:
        mSdk->report(NXE_INVALID_PARAMETER, "joint type not supported");
        return nullptr;
    }
    auto* joint = new NxJoint;
    joint->mDesc = desc;
    joint->userData = desc.userData;
    joint->mConstraint = constraint;
    // Bullet's second argument disables collisions between the joined bodies, hence the negation.
    scene.world->addConstraint(constraint, !(desc.jointFlags & NX_JF_COLLISION_ENABLED));
    for (NxActor* actor : desc.actor)
        if (actor)
            actor->mImpl->joints.push_back(joint);
    scene.joints.push_back(joint);
    return joint;
}

void NxScene::releaseJoint(NxJoint& joint) {
    NxSceneImpl& scene = *mImpl;
    auto it = std::find(scene.joints.begin(), scene.joints.end(), &joint);
    if (it == scene.joints.end())
        return;
    if (scene.pending)
        scene.waitForStep();
    scene.joints.erase(it);
    // The actors must still exist here, as their joint lists are edited.
    for (NxActor* actor : joint.mDesc.actor)
        if (actor) {
            auto& list = actor->mImpl->joints;
            list.erase(std::remove(list.begin(), list.end(), &joint), list.end());
        }
    if (joint.mConstraint) {
        // The world holds a plain pointer to the constraint, so it must let go before the delete.
        scene.world->removeConstraint(joint.mConstraint);
        delete joint.mConstraint;
    }
    delete &joint;
}
