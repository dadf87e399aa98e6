/*
 * Keeps the animation state names in one macro list and expands that list twice. The first
 * expansion declares a string constant for each row inside a namespace, and the second gathers
 * pointers to those constants into an array. Both come from the same rows, so a state added to the
 * list gets its constant and its array entry together and the two cannot drift apart. Everything
 * is settled at compile time: no code has to run before the names can be used, and the array has
 * to come after the constants it points to.
 */
#pragma once
// The animation states program code plays on a character's animation logic,
// each named once. Lookups are by exact name, and a state the logic lacks
// plays nothing: a reload would end at once, a wince would not be waited
// on. So the brains, the actions, death, revival and the weapons that touch
// a body use these names, and the content check reads every shipped logic a
// character uses against characterAnimStates.
//
//     brain->playAnim(animstate::standReload);
//
// The idle and fidget variants ("Idle0", "Idle1", ...; "Fidget0", ...) are
// built from their stems by the logic's idle count: the list holds variant 0
// of each, and the check asks for every variant below the count.

namespace zv {

// Each row hands an identifier and its text to whatever macro is passed as X; the rows carry no
// separator, so that macro must supply its own semicolon or comma. Every row but the last ends in
// a backslash, and a new last row needs one added to the row before it. Remarks inside the list
// must be block comments: lines are joined before comments are removed, so a double-slash comment
// would swallow all the rows after it. An identifier used twice fails to compile, but the same
// text under two identifiers would compile and be listed twice.
#define ZV_CHARACTER_ANIM_STATES(X)                                                                          \
    /* standing, crouched and prone rest; the idle variants; the revival's idle */                           \
    X(idle, "Idle")                                                                                          \
    X(idle0, "Idle0")                                                                                        \
    X(fidget0, "Fidget0")                                                                                    \
    X(idleFormation, "IdleFormation")                                                                        \
    X(idleCombat, "IdleCombat")                                                                              \
    X(idlePanic, "IdlePanic")                                                                                \
    X(crouchIdle, "CrouchIdle")                                                                              \
    X(proneIdle, "ProneIdle")                                                                                \
    /* gaits by move style */                                                                                \
    X(walk, "Walk")                                                                                          \
    X(walkFormation, "WalkFormation")                                                                        \
    X(walkCombat, "WalkCombat")                                                                              \
    X(jog, "Jog")                                                                                            \
    X(jogFormation, "JogFormation")                                                                          \
    X(jogCombat, "JogCombat")                                                                                \
    X(run, "Run")                                                                                            \
    X(runFormation, "RunFormation")                                                                          \
    X(runCombat, "RunCombat")                                                                                \
    X(runPanic, "RunPanic")                                                                                  \
    X(runCover, "RunCover")                                                                                  \
    X(runRight, "RunRight")                                                                                  \
    X(runLeft, "RunLeft")                                                                                    \
    X(stumble, "Stumble")                                                                                    \
    /* turning in place, toward his left and his right */                                                    \
    X(turnLeft, "TurnLeft")                                                                                  \
    X(turnRight, "TurnRight")                                                                                \
    /* stance changes */                                                                                     \
    X(duckingToStanding, "DuckingToStanding")                                                                \
    X(proneToStanding, "ProneToStanding")                                                                    \
    X(standingToDucking, "StandingToDucking")                                                                \
    X(proneToDucking, "ProneToDucking")                                                                      \
    X(standingToProne, "StandingToProne")                                                                    \
    X(duckingToProne, "DuckingToProne")                                                                      \
    /* aiming */                                                                                             \
    X(aim, "Aim")                                                                                            \
    X(crouchAim, "CrouchAim")                                                                                \
    X(turretAim, "TurretAim")                                                                                \
    X(aimLeft, "AimLeft")                                                                                    \
    X(aimRight, "AimRight")                                                                                  \
    X(crouchAimLeft, "CrouchAimLeft")                                                                        \
    X(crouchAimRight, "CrouchAimRight")                                                                      \
    /* firing */                                                                                             \
    X(fire, "Fire")                                                                                          \
    X(fireLeft, "FireLeft")                                                                                  \
    X(fireRight, "FireRight")                                                                                \
    X(crouchingFire, "CrouchingFire")                                                                        \
    X(crouchingFireLeft, "CrouchingFireLeft")                                                                \
    X(crouchingFireRight, "CrouchingFireRight")                                                              \
    X(proneFire, "ProneFire")                                                                                \
    X(turretFire, "TurretFire")                                                                              \
    X(fireSecondary, "FireSecondary")                                                                        \
    X(crouchingFireSecondary, "CrouchingFireSecondary")                                                      \
    X(proneFireSecondary, "ProneFireSecondary")                                                              \
    /* reloading and working the bolt */                                                                     \
    X(standReload, "StandReload")                                                                            \
    X(kneelReload, "KneelReload")                                                                            \
    X(proneReload, "ProneReload")                                                                            \
    X(standCock, "StandCock")                                                                                \
    X(kneelCock, "KneelCock")                                                                                \
    X(proneCock, "ProneCock")                                                                                \
    /* blows, throws and flinches */                                                                         \
    X(melee, "Melee")                                                                                        \
    X(standingAimGrenadeThrow, "StandingAimGrenadeThrow")                                                    \
    X(crouchingIdleGrenadeThrow, "CrouchingIdleGrenadeThrow")                                                \
    X(flinch, "Flinch")                                                                                      \
    X(standWince, "StandWince")                                                                              \
    X(crouchWince, "CrouchWince")                                                                            \
    X(gasWince, "GasWince")                                                                                  \
    X(runWince, "RunWince")                                                                                  \
    X(genericWince, "GenericWince")                                                                          \
    X(chaserWince, "ChaserWince")                                                                            \
    /* an officer waving his men in */                                                                       \
    X(comeHere, "ComeHere")                                                                                  \
    /* wounded deaths by where the body was hit */                                                           \
    X(woundedFallLeftLeg, "WoundedFallLeftLeg")                                                              \
    X(woundedStabbed, "WoundedStabbed")                                                                      \
    X(woundedLeftArm, "WoundedLeftArm")                                                                      \
    X(woundedRightArm, "WoundedRightArm")                                                                    \
    X(woundedLeftLeg, "WoundedLeftLeg")                                                                      \
    X(woundedRightLeg, "WoundedRightLeg")

namespace animstate {
// The row for walk becomes a constant array walk holding "Walk", five chars with its terminator.
// Being inline, each constant is one object across the whole program, with the same address in
// every source file that includes the header. The inline array below relies on that: its
// definition must mean the same thing everywhere, which it would not if each source file had
// constants of its own.
#define ZV_ANIM_STATE_NAME(id, text) inline constexpr const char id[] = text;
// The semicolon that ends each declaration comes from the helper macro, so none follows here. The
// namespace keeps short words such as run, fire and aim out of zv itself, which is why the array's
// macro, used after the namespace has closed, has to write animstate:: before each identifier.
// Both helper macros are undefined right after use, so they do not leak into files that include
// this one.
ZV_CHARACTER_ANIM_STATES(ZV_ANIM_STATE_NAME)
#undef ZV_ANIM_STATE_NAME
} // namespace animstate

// Every name above, in that order.
inline constexpr const char* characterAnimStates[] = {
#define ZV_ANIM_STATE_ENTRY(id, text) animstate::id,
    ZV_CHARACTER_ANIM_STATES(ZV_ANIM_STATE_ENTRY)
#undef ZV_ANIM_STATE_ENTRY
};

} // namespace zv
