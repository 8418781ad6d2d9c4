/*
 * Connects the script language's part_, effect_ and action_ particle routines to the particle
 * engine. Each routine converts its RValue arguments with ArgInt, ArgReal, ArgBool or ArgColor. It
 * then either calls an engine function by index, or looks up a type, system or element and writes
 * its fields only when the lookup gives a non-null pointer. The action routines share the handles
 * in g_act, which are checked by index and generation and made again on demand.
 * InstallParticleFunctions hands every table entry to a caller's callback, and InstallParticles
 * wires the step, room drawing and room start hooks.
 */
#include "Function_Particles.h"

#include "Particle_Effect.h"
#include "Particle_Main.h"
#include "code/Routine.h"
#include "graphics/Room_Draw.h"
#include "runner/Game_Tables.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

// ---- particle types ------------------------------------------------------------------------

RParticleType* TypeArg(const RValue& v) { return PartType(ArgInt(v)); }

// The new type's index is returned to the script as a real.
ZR_ROUTINE(FPartTypeCreate) { ReturnReal(r, PartTypeCreate()); }
ZR_ROUTINE(FPartTypeDestroy) { PartTypeDestroy(ArgInt(a[0])); }
ZR_ROUTINE(FPartTypeExists) { ReturnBool(r, PartTypeExists(ArgInt(a[0]))); }
ZR_ROUTINE(FPartTypeClear) { PartTypeClear(ArgInt(a[0])); }
// Every type setter follows this pattern: an index that names no type makes the call do nothing,
// with no error.
ZR_ROUTINE(FPartTypeShape) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->SetShape(ArgInt(a[1]));
  }
}
// a[1] is the sprite index; a[2] to a[4] are the animate, stretch and random flags, in that order.
ZR_ROUTINE(FPartTypeSprite) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->sprite = ArgInt(a[1]);
    t->spriteanim = ArgBool(a[2]);
    t->spritestretch = ArgBool(a[3]);
    t->spriterandom = ArgBool(a[4]);
  }
}
// The four reals are stored in the order min, max, per-step increment and random part; speed,
// direction and orientation below use the same order.
ZR_ROUTINE(FPartTypeSize) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->sizemin = ArgReal(a[1]);
    t->sizemax = ArgReal(a[2]);
    t->sizeincr = ArgReal(a[3]);
    t->sizerand = ArgReal(a[4]);
  }
}
ZR_ROUTINE(FPartTypeScale) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->xscale = ArgReal(a[1]);
    t->yscale = ArgReal(a[2]);
  }
}
ZR_ROUTINE(FPartTypeLife) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->lifemin = ArgInt(a[1]);
    t->lifemax = ArgInt(a[2]);
  }
}
// The number comes before the type here (a[1], a[2]); the death form below keeps that order.
ZR_ROUTINE(FPartTypeStep) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->stepnumber = ArgInt(a[1]);
    t->steptype = ArgInt(a[2]);
  }
}
ZR_ROUTINE(FPartTypeDeath) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->deathnumber = ArgInt(a[1]);
    t->deathtype = ArgInt(a[2]);
  }
}
ZR_ROUTINE(FPartTypeSpeed) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->spmin = ArgReal(a[1]);
    t->spmax = ArgReal(a[2]);
    t->spincr = ArgReal(a[3]);
    t->sprand = ArgReal(a[4]);
  }
}
ZR_ROUTINE(FPartTypeDirection) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->dirmin = ArgReal(a[1]);
    t->dirmax = ArgReal(a[2]);
    t->dirincr = ArgReal(a[3]);
    t->dirrand = ArgReal(a[4]);
  }
}
ZR_ROUTINE(FPartTypeOrientation) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->angmin = ArgReal(a[1]);
    t->angmax = ArgReal(a[2]);
    t->angincr = ArgReal(a[3]);
    t->angrand = ArgReal(a[4]);
    t->angdir = ArgBool(a[5]);
  }
}
ZR_ROUTINE(FPartTypeGravity) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->grav = ArgReal(a[1]);
    t->gravdir = ArgReal(a[2]);
  }
}
// Colour mode `mode` with `n` colour arguments after the index, rounded.
template <int32_t kMode, int kCount>
void SetColors(RValue* a) {
  // a[0] is the type index, and colours are read from a[1] onward. For the rgb form, a[1]..a[6] go
  // to colpar[0..5], each through ArgColor and stored as a double.
  RParticleType* t = TypeArg(a[0]);
  if (!t) return;
  // Only the first kCount entries of colpar are written, so higher entries keep whatever an
  // earlier colour call left there.
  t->colmode = kMode;
  for (int i = 0; i < kCount; ++i) t->colpar[i] = double(ArgColor(a[1 + i]));
}
ZR_ROUTINE(FPartTypeColor1) { SetColors<kColorOne, 1>(a); }
ZR_ROUTINE(FPartTypeColor2) { SetColors<kColorTwo, 2>(a); }
ZR_ROUTINE(FPartTypeColor3) { SetColors<kColorThree, 3>(a); }
ZR_ROUTINE(FPartTypeColorRgb) { SetColors<kColorRGB, 6>(a); }
ZR_ROUTINE(FPartTypeColorHsv) { SetColors<kColorHSV, 6>(a); }
ZR_ROUTINE(FPartTypeColorMix) { SetColors<kColorMix, 2>(a); }
ZR_ROUTINE(FPartTypeAlpha1) {
  if (RParticleType* t = TypeArg(a[0])) t->SetAlpha(ArgReal(a[1]));
}
ZR_ROUTINE(FPartTypeAlpha2) {
  if (RParticleType* t = TypeArg(a[0])) t->SetAlpha(ArgReal(a[1]), ArgReal(a[2]));
}
// Unlike the one- and two-value forms, the three alphas are written straight into the fields
// rather than through SetAlpha.
ZR_ROUTINE(FPartTypeAlpha3) {
  if (RParticleType* t = TypeArg(a[0])) {
    t->alphastart = ArgReal(a[1]);
    t->alphamiddle = ArgReal(a[2]);
    t->alphaend = ArgReal(a[3]);
  }
}
ZR_ROUTINE(FPartTypeBlend) {
  if (RParticleType* t = TypeArg(a[0])) t->additiveblend = ArgBool(a[1]);
}

// ---- systems and particles ----------------------------------------------------------------

RParticleSystem* SystemArg(const RValue& v) { return PartSystem(ArgInt(v)); }

// These four work on the index alone and leave the checking to the engine functions.
ZR_ROUTINE(FPartSystemCreate) { ReturnReal(r, PartSystemCreate()); }
ZR_ROUTINE(FPartSystemDestroy) { PartSystemDestroy(ArgInt(a[0])); }
ZR_ROUTINE(FPartSystemExists) { ReturnBool(r, PartSystemExists(ArgInt(a[0]))); }
ZR_ROUTINE(FPartSystemClear) { PartSystemClear(ArgInt(a[0])); }
// The system setters follow the type pattern and do nothing for an index that names no system.
ZR_ROUTINE(FPartSystemDrawOrder) {
  if (RParticleSystem* s = SystemArg(a[0])) s->oldtonew = ArgBool(a[1]);
}
ZR_ROUTINE(FPartSystemDepth) {
  if (RParticleSystem* s = SystemArg(a[0])) s->depth = ArgReal(a[1]);
}
ZR_ROUTINE(FPartSystemPosition) {
  if (RParticleSystem* s = SystemArg(a[0])) {
    s->xdraw = ArgReal(a[1]);
    s->ydraw = ArgReal(a[2]);
  }
}
ZR_ROUTINE(FPartSystemAutomaticUpdate) {
  if (RParticleSystem* s = SystemArg(a[0])) s->automaticupdate = ArgBool(a[1]);
}
ZR_ROUTINE(FPartSystemAutomaticDraw) {
  if (RParticleSystem* s = SystemArg(a[0])) s->automaticdraw = ArgBool(a[1]);
}
ZR_ROUTINE(FPartSystemUpdate) { PartSystemUpdate(ArgInt(a[0])); }
ZR_ROUTINE(FPartSystemDrawit) { PartSystemDraw(ArgInt(a[0])); }
// The arguments are system, x, y, type and number.
ZR_ROUTINE(FPartParticlesCreate) {
  PartParticlesCreate(ArgInt(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgInt(a[3]), ArgInt(a[4]));
}
ZR_ROUTINE(FPartParticlesCreateColor) {
  // As above, but with the colour at a[4] and the number moved to a[5].
  PartParticlesCreateColor(ArgInt(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgInt(a[3]), ArgColor(a[4]), ArgInt(a[5]));
}
ZR_ROUTINE(FPartParticlesClear) { PartParticlesClear(ArgInt(a[0])); }
ZR_ROUTINE(FPartParticlesCount) { ReturnReal(r, PartParticlesCount(ArgInt(a[0]))); }

// ---- elements --------------------------------------------------------------------------------

template <PartElement kKind>
void ElementCreate(RValue& r, RValue* a) {
  // Each element template takes the system from a[0]. The element index, when needed, comes from
  // a[1].
  ReturnReal(r, PartElementCreate(ArgInt(a[0]), kKind));
}
template <PartElement kKind>
void ElementDestroy(RValue*, RValue* a) {
  PartElementDestroy(ArgInt(a[0]), kKind, ArgInt(a[1]));
}
template <PartElement kKind>
void ElementDestroyAll(RValue*, RValue* a) {
  PartElementDestroyAll(ArgInt(a[0]), kKind);
}
template <PartElement kKind>
void ElementExists(RValue& r, RValue* a) {
  ReturnBool(r, PartElementExists(ArgInt(a[0]), kKind, ArgInt(a[1])));
}
template <PartElement kKind>
void ElementClear(RValue*, RValue* a) {
  PartElementClear(ArgInt(a[0]), kKind, ArgInt(a[1]));
}

// Expands to five routines per element kind, named FPart<Name>Create and so on, which the name
// table below refers to. The non-returning templates take a pointer, so r is passed as &r.
#define ZR_ELEMENT_ROUTINES(Name, Kind)                                              \
  ZR_ROUTINE(FPart##Name##Create) { ElementCreate<PartElement::Kind>(r, a); }          \
  ZR_ROUTINE(FPart##Name##Destroy) { ElementDestroy<PartElement::Kind>(&r, a); }       \
  ZR_ROUTINE(FPart##Name##DestroyAll) { ElementDestroyAll<PartElement::Kind>(&r, a); } \
  ZR_ROUTINE(FPart##Name##Exists) { ElementExists<PartElement::Kind>(r, a); }          \
  ZR_ROUTINE(FPart##Name##Clear) { ElementClear<PartElement::Kind>(&r, a); }

// One expansion per element kind gives twenty-five routines.
ZR_ELEMENT_ROUTINES(Emitter, Emitter)
ZR_ELEMENT_ROUTINES(Attractor, Attractor)
ZR_ELEMENT_ROUTINES(Destroyer, Destroyer)
ZR_ELEMENT_ROUTINES(Deflector, Deflector)
ZR_ELEMENT_ROUTINES(Changer, Changer)

// The four bounds of a region from a[first]..a[first + 3].
template <class E>
void SetRegion(E& e, const RValue* a) {
  // Callers pass a pointer already moved to the first bound, so a[0]..a[3] here are xmin, xmax,
  // ymin and ymax.
  e.xmin = ArgReal(a[0]);
  e.xmax = ArgReal(a[1]);
  e.ymin = ArgReal(a[2]);
  e.ymax = ArgReal(a[3]);
}

// The arguments are a[0] system, a[1] emitter, a[2]..a[5] the region, a[6] shape and a[7] position
// distribution.
ZR_ROUTINE(FPartEmitterRegion) {
  if (REmitter* e = PartEmitter(ArgInt(a[0]), ArgInt(a[1]))) {
    SetRegion(*e, a + 2);
    e->shape = ArgInt(a[6]);
    e->posdistr = ArgInt(a[7]);
  }
}
ZR_ROUTINE(FPartEmitterBurst) { PartEmitterBurst(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3])); }
// This only stores the type and number on the emitter; nothing is emitted here.
ZR_ROUTINE(FPartEmitterStream) {
  if (REmitter* e = PartEmitter(ArgInt(a[0]), ArgInt(a[1]))) {
    e->parttype = ArgInt(a[2]);
    e->number = ArgInt(a[3]);
  }
}
ZR_ROUTINE(FPartAttractorPosition) {
  if (RAttractor* e = PartAttractor(ArgInt(a[0]), ArgInt(a[1]))) {
    e->x = ArgReal(a[2]);
    e->y = ArgReal(a[3]);
  }
}
// The arguments are a[2] force, a[3] distance, a[4] kind and a[5] the additive flag.
ZR_ROUTINE(FPartAttractorForce) {
  if (RAttractor* e = PartAttractor(ArgInt(a[0]), ArgInt(a[1]))) {
    e->force = ArgReal(a[2]);
    e->dist = ArgReal(a[3]);
    e->kind = ArgInt(a[4]);
    e->additive = ArgBool(a[5]);
  }
}
ZR_ROUTINE(FPartDestroyerRegion) {
  if (RDestroyer* e = PartDestroyer(ArgInt(a[0]), ArgInt(a[1]))) {
    SetRegion(*e, a + 2);
    e->shape = ArgInt(a[6]);
  }
}
// A deflector region takes no shape, unlike the emitter, destroyer and changer regions.
ZR_ROUTINE(FPartDeflectorRegion) {
  if (RDeflector* e = PartDeflector(ArgInt(a[0]), ArgInt(a[1]))) SetRegion(*e, a + 2);
}
ZR_ROUTINE(FPartDeflectorKind) {
  if (RDeflector* e = PartDeflector(ArgInt(a[0]), ArgInt(a[1]))) e->kind = ArgInt(a[2]);
}
ZR_ROUTINE(FPartDeflectorFriction) {
  if (RDeflector* e = PartDeflector(ArgInt(a[0]), ArgInt(a[1]))) e->friction = ArgReal(a[2]);
}
ZR_ROUTINE(FPartChangerRegion) {
  if (RChanger* e = PartChanger(ArgInt(a[0]), ArgInt(a[1]))) {
    SetRegion(*e, a + 2);
    e->shape = ArgInt(a[6]);
  }
}
ZR_ROUTINE(FPartChangerKind) {
  if (RChanger* e = PartChanger(ArgInt(a[0]), ArgInt(a[1]))) e->kind = ArgInt(a[2]);
}
// a[2] and a[3] are the two type indices the changer works between.
ZR_ROUTINE(FPartChangerTypes) {
  if (RChanger* e = PartChanger(ArgInt(a[0]), ArgInt(a[1]))) {
    e->part1 = ArgInt(a[2]);
    e->part2 = ArgInt(a[3]);
  }
}

// ---- effects ------------------------------------------------------------------------------------

ZR_ROUTINE(FEffectCreateBelow) {
  // The first argument picks the system: false for below and true for above.
  EffectCreate(false, ArgInt(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgInt(a[3]), ArgColor(a[4]));
}
ZR_ROUTINE(FEffectCreateAbove) {
  EffectCreate(true, ArgInt(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgInt(a[3]), ArgColor(a[4]));
}
ZR_ROUTINE(FEffectClear) { EffectClear(); }

// ---- the particle actions -----------------------------------------------------------------------
//
// The actions share one system (made on first use at depth 0) and name their
// types and emitters by slots 0..15. Every handle remembers the generation of
// its slot, so a system or type that a script destroyed (and perhaps made
// again for itself) is never written through a stale slot.

constexpr int kActionSlots = 16;
// Handles for the particle actions. Emitters carry no generation; an emitter slot is trusted only
// while the system is held and PartEmitter still finds the index in it.
struct RActionParticles {
  int32_t system = -1;
  uint32_t system_gen = 0;
  // type_gen holds a uint32_t generation cast to int32_t; TypeHeld casts it back, so the round
  // trip compares equal.
  int32_t type[kActionSlots], type_gen[kActionSlots];
  int32_t emitter[kActionSlots];
  // The constructor starts every slot at -1 and every generation at 0.
  RActionParticles() { Forget(); }
  // Forget only drops the handles and destroys nothing in the engine.
  void Forget() {
    system = -1;
    system_gen = 0;
    for (int i = 0; i < kActionSlots; ++i) type[i] = emitter[i] = -1, type_gen[i] = 0;
  }
  // Both the index and its generation must match, so a system destroyed and then made again at the
  // same index counts as not held.
  bool SystemHeld() const { return PartSystemExists(system) && PartSystemGeneration(system) == system_gen; }
  bool TypeHeld(int slot) const {
    return PartTypeExists(type[slot]) && PartTypeGeneration(type[slot]) == uint32_t(type_gen[slot]);
  }
};
RActionParticles g_act;
// On a reset at the Values stage, the actions forget their handles, and their next use makes new
// ones.
const GameTable kActionParticlesTable("particle actions", ResetStage::Values, [] { g_act.Forget(); });

// The action system, made when missing (its emitters went with the old one).
int32_t ActionSystem() {
  // A new system has none of the old emitters, so all emitter slots are set back to -1 to keep
  // them from naming elements of the old system.
  if (!g_act.SystemHeld()) {
    g_act.system = PartSystemCreate();
    g_act.system_gen = PartSystemGeneration(g_act.system);
    for (int32_t& e : g_act.emitter) e = -1;
  }
  return g_act.system;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kActionSlots; }

// The type index of a slot, made when missing; -1 for a slot outside 0..15.
int32_t ActionType(int32_t slot) {
  if (!ValidSlot(slot)) return -1;
  // A slot whose type is gone, or whose index now holds a type with another generation, gets a
  // newly made type.
  if (!g_act.TypeHeld(slot)) {
    g_act.type[slot] = PartTypeCreate();
    g_act.type_gen[slot] = int32_t(PartTypeGeneration(g_act.type[slot]));
  }
  return g_act.type[slot];
}
// A slot outside 0..15 makes ActionType return -1, and that -1 is what is looked up.
RParticleType* ActionTypeArg(const RValue& v) { return PartType(ActionType(ArgInt(v))); }

// The emitter of a slot in the action system, or -1 when it was not made.
int32_t ActionEmitter(int32_t slot) {
  // Unlike ActionSystem, this never makes a system; without a held system every slot reads as -1.
  if (!ValidSlot(slot) || !g_act.SystemHeld()) return -1;
  const int32_t e = g_act.emitter[slot];
  // The stored index is checked against the current system, so an emitter a script destroyed reads
  // as -1.
  return PartEmitter(g_act.system, e) ? e : -1;
}

// The offset is (0, 0) unless there is an instance and the relative flag is set. For example, an
// instance at (100, 50) with a region xmin of 10 gives 110.
void Offset(const CInstance* self, double& x, double& y) {
  x = y = 0;
  if (self && ArgumentRelative()) {
    x = self->i_x;
    y = self->i_y;
  }
}

ZR_ROUTINE(FActionPartsystCreate) {
  // The system starts over: what the slots held is freed, not left running
  // (an emitter nobody can name streams on for ever) or taking type slots.
  if (g_act.SystemHeld()) {
    // A held system is cleared in place and keeps its index. Otherwise a fresh system is made, and
    // its generation is recorded.
    PartSystemClear(g_act.system);
  } else {
    g_act.system = PartSystemCreate();
    g_act.system_gen = PartSystemGeneration(g_act.system);
  }
  for (int i = 0; i < kActionSlots; ++i) {
    // Only types still held by their slot are destroyed, so a type a script made at a reused index
    // survives.
    if (g_act.TypeHeld(i)) PartTypeDestroy(g_act.type[i]);
    g_act.type[i] = g_act.emitter[i] = -1;
    g_act.type_gen[i] = 0;
  }
  // The system is held at this point, because it was either cleared or just made, and it takes its
  // depth from a[0].
  PartSystem(g_act.system)->depth = ArgReal(a[0]);
}
ZR_ROUTINE(FActionPartsystDestroy) {
  // system keeps its old index. SystemHeld then fails, so the next action that needs the system
  // makes a new one.
  if (g_act.SystemHeld()) PartSystemDestroy(g_act.system);
  for (int32_t& e : g_act.emitter) e = -1;
}
ZR_ROUTINE(FActionPartsystClear) {
  // Only particles are removed; the emitter and type slots stay valid.
  if (g_act.SystemHeld()) PartParticlesClear(g_act.system);
}
ZR_ROUTINE(FActionParttypeCreate) {
  // The system is made before the type, so it exists before any emitter action. The type itself
  // comes from ActionTypeArg, which does not depend on the system.
  ActionSystem();
  if (RParticleType* t = ActionTypeArg(a[0])) {
    const int32_t sprite = ArgInt(a[2]);
    t->shape = ArgInt(a[1]);
    // Any negative sprite becomes -1; for example, -5 is stored as -1.
    t->sprite = sprite < 0 ? -1 : sprite;
    // The sprite flags and the random size part are fixed values; only shape, sprite and the size
    // range and increment come from the arguments.
    t->spriteanim = true;
    t->spritestretch = false;
    t->spriterandom = false;
    t->sizemin = ArgReal(a[3]);
    t->sizemax = ArgReal(a[4]);
    t->sizeincr = ArgReal(a[5]);
    t->sizerand = 0;
  }
}
// The older form: shape, sizes and a colour changing over the life.
ZR_ROUTINE(FActionParttypeCreateOld) {
  ActionSystem();
  if (RParticleType* t = ActionTypeArg(a[0])) {
    t->SetShape(ArgInt(a[1]));
    t->sizemin = ArgReal(a[2]);
    t->sizemax = ArgReal(a[3]);
    // Size growth and the random part are zeroed, so values from an earlier call do not carry
    // over.
    t->sizeincr = 0;
    t->sizerand = 0;
    t->colmode = kColorTwo;
    t->colpar[0] = double(ArgColor(a[4]));
    t->colpar[1] = double(ArgColor(a[5]));
  }
}
// kind 0: a random mix of the two colours; otherwise changing over the life.
ZR_ROUTINE(FActionParttypeColor) {
  ActionSystem();
  if (RParticleType* t = ActionTypeArg(a[0])) {
    t->colmode = ArgInt(a[1]) == 0 ? kColorMix : kColorTwo;
    t->colpar[0] = double(ArgColor(a[2]));
    t->colpar[1] = double(ArgColor(a[3]));
    // a[4] and a[5] are passed to the two-value SetAlpha.
    t->SetAlpha(ArgReal(a[4]), ArgReal(a[5]));
  }
}
ZR_ROUTINE(FActionParttypeLife) {
  ActionSystem();
  if (RParticleType* t = ActionTypeArg(a[0])) {
    t->lifemin = ArgInt(a[1]);
    t->lifemax = ArgInt(a[2]);
  }
}
// Speeds, directions, and a friction that slows the particles every step.
ZR_ROUTINE(FActionParttypeSpeed) {
  ActionSystem();
  if (RParticleType* t = ActionTypeArg(a[0])) {
    t->spmin = ArgReal(a[1]);
    t->spmax = ArgReal(a[2]);
    t->dirmin = ArgReal(a[3]);
    t->dirmax = ArgReal(a[4]);
    // The friction argument is stored negated. For example, a friction of 0.1 gives spincr -0.1.
    t->spincr = -ArgReal(a[5]);
    // The random parts and the direction increment are zeroed so that older settings on the slot
    // do not linger.
    t->sprand = 0;
    t->dirincr = 0;
    t->dirrand = 0;
  }
}
ZR_ROUTINE(FActionParttypeGravity) {
  ActionSystem();
  if (RParticleType* t = ActionTypeArg(a[0])) {
    t->grav = ArgReal(a[1]);
    t->gravdir = ArgReal(a[2]);
  }
}
// Step type and number, death type and number; the types are slots too.
ZR_ROUTINE(FActionParttypeSecondary) {
  ActionSystem();
  // The slot for the type itself is checked first; an invalid slot ends the call before any step
  // or death type is made.
  const int32_t self_type = ActionType(ArgInt(a[0]));
  if (self_type < 0) return;
  // Step and death slots are made on demand too. A slot outside 0..15 stores -1 as that type.
  const int32_t step = ActionType(ArgInt(a[1]));
  const int32_t death = ActionType(ArgInt(a[3]));
  // The type pointer is taken only after both ActionType calls, which may create types.
  RParticleType* t = PartType(self_type);
  if (!t) return;
  t->steptype = step;
  t->stepnumber = ArgInt(a[2]);
  t->deathtype = death;
  t->deathnumber = ArgInt(a[4]);
}
ZR_ROUTINE(FActionPartemitCreate) {
  const int32_t slot = ArgInt(a[0]);
  // An invalid slot returns before the system is made.
  if (!ValidSlot(slot)) return;
  const int32_t ps = ActionSystem();
  int32_t e = ActionEmitter(slot);
  // A missing emitter is created in the action system and remembered in the slot.
  if (e < 0) e = g_act.emitter[slot] = PartElementCreate(ps, PartElement::Emitter);
  REmitter* em = PartEmitter(ps, e);
  if (!em) return;
  double ox, oy;
  Offset(self, ox, oy);
  em->shape = ArgInt(a[1]);
  em->xmin = ArgReal(a[2]) + ox;
  em->xmax = ArgReal(a[3]) + ox;
  em->ymin = ArgReal(a[4]) + oy;
  em->ymax = ArgReal(a[5]) + oy;
  // The position distribution is always reset to 0 by this action.
  em->posdistr = 0;
}
ZR_ROUTINE(FActionPartemitDestroy) {
  const int32_t slot = ArgInt(a[0]);
  // -1 here covers an invalid slot, a system that is gone and an emitter that was destroyed. In
  // those cases nothing is destroyed, but a valid slot is still reset.
  const int32_t e = ActionEmitter(slot);
  if (e >= 0) PartElementDestroy(g_act.system, PartElement::Emitter, e);
  if (ValidSlot(slot)) g_act.emitter[slot] = -1;
}
template <bool kStream>
void EmitAction(RValue* a) {
  // A missing emitter is reported as a function error and nothing is emitted.
  const int32_t e = ActionEmitter(ArgInt(a[0]));
  if (e < 0) {
    ReportFunctionError("The particle emitter must first be created.");
    return;
  }
  // The type slot is made on demand; a slot outside 0..15 passes -1 on unchanged.
  const int32_t t = ActionType(ArgInt(a[1]));
  if (kStream) {
    // em is non-null here, because ActionEmitter has just found it with PartEmitter in the same
    // system.
    REmitter* em = PartEmitter(g_act.system, e);
    em->parttype = t;
    em->number = ArgInt(a[2]);
  } else {
    PartEmitterBurst(g_act.system, e, t, ArgInt(a[2]));
  }
}
ZR_ROUTINE(FActionPartemitBurst) { EmitAction<false>(a); }
ZR_ROUTINE(FActionPartemitStream) { EmitAction<true>(a); }
ZR_ROUTINE(FActionEffect) {
  double ox, oy;
  Offset(self, ox, oy);
  // The argument order is a[0] kind, a[1] and a[2] the position (offset when relative), a[3] size
  // and a[4] colour. A nonzero a[5] picks the above system.
  EffectCreate(ArgInt(a[5]) != 0, ArgInt(a[0]), ArgReal(a[1]) + ox, ArgReal(a[2]) + oy, ArgInt(a[3]),
               ArgColor(a[4]));
}

// Pairs each script name with its routine; the order only sets the order of installation.
const RoutineEntry kParticleRoutines[] = {
    {"part_type_create", FPartTypeCreate},
    {"part_type_destroy", FPartTypeDestroy},
    {"part_type_exists", FPartTypeExists},
    {"part_type_clear", FPartTypeClear},
    {"part_type_shape", FPartTypeShape},
    {"part_type_sprite", FPartTypeSprite},
    {"part_type_size", FPartTypeSize},
    {"part_type_scale", FPartTypeScale},
    {"part_type_life", FPartTypeLife},
    {"part_type_step", FPartTypeStep},
    {"part_type_death", FPartTypeDeath},
    {"part_type_speed", FPartTypeSpeed},
    {"part_type_direction", FPartTypeDirection},
    {"part_type_orientation", FPartTypeOrientation},
    {"part_type_gravity", FPartTypeGravity},
    {"part_type_color_mix", FPartTypeColorMix},
    {"part_type_color_rgb", FPartTypeColorRgb},
    {"part_type_color_hsv", FPartTypeColorHsv},
    {"part_type_color1", FPartTypeColor1},
    {"part_type_color2", FPartTypeColor2},
    {"part_type_color3", FPartTypeColor3},
    {"part_type_alpha1", FPartTypeAlpha1},
    {"part_type_alpha2", FPartTypeAlpha2},
    {"part_type_alpha3", FPartTypeAlpha3},
    {"part_type_blend", FPartTypeBlend},
    {"part_system_create", FPartSystemCreate},
    {"part_system_destroy", FPartSystemDestroy},
    {"part_system_exists", FPartSystemExists},
    {"part_system_clear", FPartSystemClear},
    {"part_system_draw_order", FPartSystemDrawOrder},
    {"part_system_depth", FPartSystemDepth},
    {"part_system_position", FPartSystemPosition},
    {"part_system_automatic_update", FPartSystemAutomaticUpdate},
    {"part_system_automatic_draw", FPartSystemAutomaticDraw},
    {"part_system_update", FPartSystemUpdate},
    {"part_system_drawit", FPartSystemDrawit},
    {"part_particles_create", FPartParticlesCreate},
    {"part_particles_create_color", FPartParticlesCreateColor},
    {"part_particles_clear", FPartParticlesClear},
    {"part_particles_count", FPartParticlesCount},
    {"part_emitter_create", FPartEmitterCreate},
    {"part_emitter_destroy", FPartEmitterDestroy},
    {"part_emitter_destroy_all", FPartEmitterDestroyAll},
    {"part_emitter_exists", FPartEmitterExists},
    {"part_emitter_clear", FPartEmitterClear},
    {"part_emitter_region", FPartEmitterRegion},
    {"part_emitter_burst", FPartEmitterBurst},
    {"part_emitter_stream", FPartEmitterStream},
    {"part_attractor_create", FPartAttractorCreate},
    {"part_attractor_destroy", FPartAttractorDestroy},
    {"part_attractor_destroy_all", FPartAttractorDestroyAll},
    {"part_attractor_exists", FPartAttractorExists},
    {"part_attractor_clear", FPartAttractorClear},
    {"part_attractor_position", FPartAttractorPosition},
    {"part_attractor_force", FPartAttractorForce},
    {"part_destroyer_create", FPartDestroyerCreate},
    {"part_destroyer_destroy", FPartDestroyerDestroy},
    {"part_destroyer_destroy_all", FPartDestroyerDestroyAll},
    {"part_destroyer_exists", FPartDestroyerExists},
    {"part_destroyer_clear", FPartDestroyerClear},
    {"part_destroyer_region", FPartDestroyerRegion},
    {"part_deflector_create", FPartDeflectorCreate},
    {"part_deflector_destroy", FPartDeflectorDestroy},
    {"part_deflector_destroy_all", FPartDeflectorDestroyAll},
    {"part_deflector_exists", FPartDeflectorExists},
    {"part_deflector_clear", FPartDeflectorClear},
    {"part_deflector_region", FPartDeflectorRegion},
    {"part_deflector_kind", FPartDeflectorKind},
    {"part_deflector_friction", FPartDeflectorFriction},
    {"part_changer_create", FPartChangerCreate},
    {"part_changer_destroy", FPartChangerDestroy},
    {"part_changer_destroy_all", FPartChangerDestroyAll},
    {"part_changer_exists", FPartChangerExists},
    {"part_changer_clear", FPartChangerClear},
    {"part_changer_region", FPartChangerRegion},
    {"part_changer_kind", FPartChangerKind},
    {"part_changer_types", FPartChangerTypes},
    {"effect_create_below", FEffectCreateBelow},
    {"effect_create_above", FEffectCreateAbove},
    {"effect_clear", FEffectClear},
    {"action_partsyst_create", FActionPartsystCreate},
    {"action_partsyst_destroy", FActionPartsystDestroy},
    {"action_partsyst_clear", FActionPartsystClear},
    {"action_parttype_create_old", FActionParttypeCreateOld},
    {"action_parttype_create", FActionParttypeCreate},
    {"action_parttype_color", FActionParttypeColor},
    {"action_parttype_life", FActionParttypeLife},
    {"action_parttype_speed", FActionParttypeSpeed},
    {"action_parttype_gravity", FActionParttypeGravity},
    {"action_parttype_secondary", FActionParttypeSecondary},
    {"action_partemit_create", FActionPartemitCreate},
    {"action_partemit_destroy", FActionPartemitDestroy},
    {"action_partemit_burst", FActionPartemitBurst},
    {"action_partemit_stream", FActionPartemitStream},
    {"action_effect", FActionEffect},
};

}  // namespace

void InstallParticleFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  // The callback is called once per entry in the table.
  for (const RoutineEntry& e : kParticleRoutines) install(e.name, e.routine);
}

void InstallParticles() {
  // Each step updates every particle system through this hook.
  StepHooks().particles = PartSystemsUpdateAll;
  RRoomParticleHooks& h = RoomParticleHooks();
  // Room drawing asks these functions for depths and draws the systems at each depth.
  h.highest = PartSystemsHighestDepth;
  h.below = PartSystemsDepthBelow;
  h.draw = PartSystemsDrawAt;
  // The effects' particles are cleared at each room start.
  SetRoomStartHook(EffectClear);
}

}  // namespace zr
