// Objectives: the level's objective events, the active and finished maps and
// the HUD's save block.
#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "gui/PlayerHUD.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/World.h"

namespace zv {

namespace {

// A spawn point answers for the first thing it spawned; before that it is
// itself, which a kill goal cannot use.
constexpr ObjectKind spawnPointKind = 29;

// The smallest entry of the save block: the id, then a record of empty texts
// and no targets.
constexpr std::int64_t smallestEntry = 4 + 2 + 2 + 2 + 4 + 2 + 2 + 1 + 1;

// A level text in the level message table, or the text itself.
std::u16string levelText(const std::string& text) {
    // The table is searched by the text's hash. If nothing is found, the bytes are widened one by
    // one through unsigned char, so that 0xE9 becomes 0x00E9 and not 0xFFE9.
    std::u16string translated = getTranslation(levelMessageTable, hashStringText(text));
    if (translated.empty())
        for (const char c : text)
            translated.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return translated;
}

bool writeObjectives(FileWriteStream& out, const PlayerHUD::ObjectiveMap& objectives) {
    bool ok = writeValue(out, static_cast<std::uint16_t>(objectives.size()));
    for (const auto& [id, objective] : objectives) {
        // The write stands before "&& ok", so it is still attempted after an earlier failure,
        // while ok remembers that failure. The id goes ahead of the record because readSaveState
        // reads it separately.
        ok = writeValue(out, id) && ok;
        ok = objective->write(out) && ok;
    }
    return ok;
}

// The id whose low 16 bits the saved current id holds, among the map's.
Ref<Objective> findByLowBits(const PlayerHUD::ObjectiveMap& objectives, std::int16_t id) {
    // Just the low 16 bits are compared, so a saved 5 also matches the key 65541. When several
    // keys fit, the first in map order is taken.
    for (const auto& [key, objective] : objectives)
        if (static_cast<std::int16_t>(key) == id)
            return objective;
    return Ref<Objective>();
}

} // namespace

// True means the event type belongs to the objectives, even if its payload turned out to be of
// another class and changed nothing.
bool PlayerHUD::onObjectiveEvent(const Ref<Event>& event) {
    if (event.isNull())
        return false;
    const auto* objective = dynamic_cast<const ObjectiveEvent*>(event.get());
    switch (event->getType()) {
    case eventObjectiveCreate:
        createObjective(*event);
        return true;
    case eventObjectiveComplete:
        // The voice line plays before the id is looked up, so it is heard even for an objective
        // that is not active.
        speak("WinObj");
        if (objective)
            finishObjective(objective->objectiveId, false);
        return true;
    case eventObjectiveFail:
        speak("FailObj");
        if (objective)
            finishObjective(objective->objectiveId, true);
        return true;
    default:
        return false;
    }
}

void PlayerHUD::speak(const char* cue) {
    if (mPlayer)
        mPlayer->playVoice(cue, false, true, 0.0f, false);
}

void PlayerHUD::createObjective(const Event& event) {
    const auto* e = dynamic_cast<const ObjectiveCreateEvent*>(&event);
    if (!e)
        return;
    // An id that is already active is updated in place, and the map sees the change through the
    // shared object. A finished id is not found here, so it starts over as a new objective.
    Ref<Objective> objective = findActiveObjective(e->objectiveId);
    const bool made = objective.isNull();
    if (made)
        objective = Ref<Objective>(new Objective);
    objective->displayGoal = e->displayGoalInWorld != 0;
    objective->id = e->objectiveId;
    const std::u16string title = levelText(e->description);
    // Compared before the title is overwritten; afterwards the two would always be equal.
    const bool retitled = title != objective->title;
    objective->title = title;
    objective->failureText = levelText(e->failureDesc);
    objective->missionType = e->missionType;

    Ref<ObjectiveTarget> target(new ObjectiveTarget);
    target->label = Objective::eventLabel;
    Level* level = currentLevelPointer();
    // Without a level or a matching object the target keeps a null object, which the marker
    // drawing skips.
    if (const Ref<Object> goal = level ? level->findObject(e->goalObject) : Ref<Object>(); goal.isValid())
        target->object = goal->copyHandle();
    if (objective->missionType == objectiveKillGoal && target->object.isValid() &&
        target->object->getKind() == spawnPointKind)
        target->object = Ref<Object>();
    // The event replaces earlier targets, so a repeated create leaves one target and not a growing
    // list.
    objective->targets.clear();
    objective->targets.push_back(target);

    if (made) {
        // This is reached for new objectives alone, so updating an active one does not make it the
        // current one.
        addObjective(objective);
        showObjectiveText(objective->title);
    } else {
        // An unchanged title only restarts the panel's fades.
        showObjectiveText(retitled ? objective->title : std::u16string());
    }
    speak("NewObj");
}

Ref<Objective> PlayerHUD::findActiveObjective(std::int32_t id) const {
    const auto found = mActiveObjectives.find(id);
    return found == mActiveObjectives.end() ? Ref<Objective>() : found->second;
}

void PlayerHUD::addObjective(const Ref<Objective>& objective) {
    if (objective.isNull())
        return;
    mCurrentObjective = objective;
    mActiveObjectives[objective->id] = objective;
    // An id lives in one of the two maps at a time; reopening a finished objective removes its old
    // result.
    mFinishedObjectives.erase(objective->id);
}

void PlayerHUD::finishObjective(std::int32_t id, bool failed) {
    // An unknown or already finished id is ignored, so a second fail event adds no second
    // subtitle.
    const auto found = mActiveObjectives.find(id);
    if (found == mActiveObjectives.end())
        return;
    // A copy of the reference, since the map entry it comes from is erased below.
    const Ref<Objective> objective = found->second;
    if (failed) {
        const std::u16string line =
            getTranslation(messageTable, "game_player_objective_failed") + u"\n" + objective->failureText;
        // The failure line goes through the player if there is one, otherwise straight into the
        // subtitle queue.
        if (mPlayer)
            mPlayer->showSubtitle(line, 0);
        else
            addSubtitle(line);
        missionFailed = true;
    }
    objective->failed = failed;
    // Completed and failed objectives share this map and are told apart by the failed flag.
    // mCurrentObjective is not cleared, so it may go on pointing at a finished objective.
    mFinishedObjectives[id] = objective;
    mActiveObjectives.erase(found);
}

void PlayerHUD::resolveObjectiveTargets() {
    for (const ObjectiveMap* map : {&mActiveObjectives, &mFinishedObjectives})
        for (const auto& [id, objective] : *map)
            objective->resolveTargets();
}

// The block holds the active map, the finished map, the current id, the visible flag and the title
// time. readSaveState takes them in this same order, so both must change together.
bool PlayerHUD::writeSaveState(FileWriteStream& out) const {
    bool ok = writeObjectives(out, mActiveObjectives);
    ok = writeObjectives(out, mFinishedObjectives) && ok;
    // Just the low 16 bits of the id are stored, and -1 stands for no current objective.
    const std::int16_t current = mCurrentObjective.isValid() ? static_cast<std::int16_t>(mCurrentObjective->id) : -1;
    ok = writeValue(out, current) && ok;
    ok = writeValue(out, std::uint8_t(mVisible ? 1 : 0)) && ok;
    return writeValue(out, mTitleTime) && ok;
}

bool PlayerHUD::readSaveState(FileReadStream& in) {
    // The old state goes first, so a read that fails midway leaves the entries read so far and
    // nothing from before.
    mActiveObjectives.clear();
    mFinishedObjectives.clear();
    mCurrentObjective = Ref<Objective>();
    const auto cut = [&in] {
        errorLog.write("PlayerHUD: ", in.name(), ": saved objectives cut short\n");
        return false;
    };
    for (ObjectiveMap* map : {&mActiveObjectives, &mFinishedObjectives}) {
        // The count is signed; zero or a negative value reads no entries and moves on.
        std::int16_t count = 0;
        if (!readValue(in, count))
            return cut();
        // A shared save may claim any count: it has to fit in what is left.
        if (count > 0 && count * smallestEntry > in.bytesLeft()) {
            // The smallest entry takes 20 bytes, so a count of 100 needs at least 2000 bytes left.
            // The product is worked out in 64 bits and cannot overflow.
            errorLog.write("PlayerHUD: ", in.name(), ": ", count, " saved objectives do not fit in the file\n");
            return false;
        }
        for (std::int16_t i = 0; i < count; ++i) {
            Ref<Objective> objective(new Objective);
            if (!readValue(in, objective->id))
                return cut();
            if (!objective->read(in))
                return false;
            (*map)[objective->id] = objective;
        }
    }
    // These are read into locals so that the visible flag and title time change only once all
    // three values have arrived.
    std::int16_t current = 0;
    std::uint8_t visible = 0;
    float titleTime = 0.0f;
    if (!readValue(in, current) || !readValue(in, visible) || !readValue(in, titleTime))
        return cut();
    if (current != -1) {
        // Active objectives are searched first, then the finished ones, since the current one may
        // have ended before the save. If neither map has it, there is no current objective.
        mCurrentObjective = findByLowBits(mActiveObjectives, current);
        if (mCurrentObjective.isNull())
            mCurrentObjective = findByLowBits(mFinishedObjectives, current);
    }
    mVisible = visible != 0;
    mTitleTime = titleTime;
    return true;
}

} // namespace zv
