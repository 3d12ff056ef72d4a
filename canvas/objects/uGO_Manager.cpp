/*
 * Holds the objects of one drawing in creation order, builds new ones, finds them and copies whole
 * drawings. The Add functions fill in an object's fields before the call that builds or joins it,
 * because that call works from them. Assign rebuilds a drawing in the order objects, pictures,
 * cables and meanwhile keeps a map from originals to copies. When an object is taken out, Revision
 * rises and the painter's Selection drops it, so code that holds pointers can notice the change.
 */
#include "canvas/objects/uGO_Manager.h"

#include "canvas/objects/uGO_Painter.h"

TGO_Manager::TGO_Manager() = default;

// Clear runs first, while the painter can still be told to drop its selection. The back link is
// cut only if it points here, since the painter may by then show another manager.
TGO_Manager::~TGO_Manager() {
  Clear();
  if (Painter && Painter->ObjectManager == this) Painter->ObjectManager = nullptr;
}

// The loop relies on each delete taking the object out of Objects; one that stayed listed would be
// deleted twice.
void TGO_Manager::Clear() {
  // A child always follows its parent, which frees it (and a connector its cables).
  while (!Objects.isEmpty()) delete Objects.first();
  if (Painter) Painter->Selection.clear();
}

void TGO_Manager::AddObject(TGO* object) {
  Objects.append(object);
  ++Revision;
}

void TGO_Manager::ExtractObject(TGO* object) {
  // Objects go mostly from the end (cable segments) or the front (Clear).
  if (!Objects.isEmpty() && Objects.first() == object) {
    Objects.removeFirst();
  } else {
    const qsizetype at = Objects.lastIndexOf(object);
    if (at >= 0) Objects.removeAt(at);
  }
  // Revision rises even when the object was not in the list. Dropping it from Selection keeps the
  // painter from later calling a freed object.
  ++Revision;
  if (Painter) Painter->Selection.removeAll(object);
}

// An unknown number gives a null pointer, and deleting null does nothing.
void TGO_Manager::RemoveCable(int number) { delete FindCable(number); }

TGO_Cable* TGO_Manager::FindCable(int number) const {
  for (TGO_Cable* cable : Cables)
    if (cable->Number == number) return cable;
  return nullptr;
}

int TGO_Manager::GetMaxCableNumber() const {
  // A drawing without cables gives 0, as the search starts there.
  int highest = 0;
  for (const TGO_Cable* cable : Cables) highest = std::max(highest, cable->Number);
  return highest;
}

namespace {

// A unit symbol copies its connectors and attached symbols by role, other objects their
// children in order.
void mapCopies(const TGO* source, TGO* copy, QHash<const TGO*, TGO*>& map) {
  // A role that is empty on either side ends this branch, so the map never holds a null.
  if (!source || !copy) return;
  map.insert(source, copy);
  const auto* s = dynamic_cast<const TGO_Entity*>(source);
  auto* c = dynamic_cast<TGO_Entity*>(copy);
  if (s && c) {
    mapCopies(s->Connector1, c->Connector1, map);
    mapCopies(s->Connector2, c->Connector2, map);
    mapCopies(s->Connector3, c->Connector3, map);
    mapCopies(s->ControllerSymbol, c->ControllerSymbol, map);
    mapCopies(s->SensorSymbol, c->SensorSymbol, map);
    mapCopies(s->KitSymbol, c->KitSymbol, map);
    mapCopies(s->CommentBox, c->CommentBox, map);
    mapCopies(s->StartLineEnd, c->StartLineEnd, map);
    mapCopies(s->EndLineEnd, c->EndLineEnd, map);
    return;
  }
  // Children pair up by position; where the lists differ in length, the surplus gets no entry.
  for (int i = 0; i < source->Children.size() && i < copy->Children.size(); ++i)
    mapCopies(source->Children[i], copy->Children[i], map);
}

}  // namespace

void TGO_Manager::Assign(const TGO_Manager& source) {
  Clear();
  QHash<const TGO*, TGO*> map;
  // This points to a local map, so it has to be null again before Assign returns.
  copyMap_ = &map;
  const QList<TGO*> objects = source.Objects;
  for (const TGO* object : objects) {
    // Children come over with their parent, and mapCopies enters them in the map. Cables wait for
    // the last loop, when the map already holds the copied connectors they join.
    if (object->Parent || dynamic_cast<const TGO_Image*>(object) || dynamic_cast<const TGO_Cable*>(object)) continue;
    TGO* copy = object->NewInstance(this);
    copy->Assign(*object);
    mapCopies(object, copy, map);
  }
  while (!Images.isEmpty()) delete Images.first();
  // The order must match the source's list, because entities refer to pictures by position through
  // ImageIndex.
  for (const TGO_Image* image : source.Images) {
    TGO* copy = image->NewInstance(this);
    copy->Assign(*image);
  }
  for (const TGO_Cable* cable : source.Cables) {
    TGO* copy = cable->NewInstance(this);
    copy->Assign(*cable);
  }
  copyMap_ = nullptr;
  UpdateAll();
}

void TGO_Manager::UpdateAll() {
  // Re-routing frees and makes cable segments as it goes: only the top-level objects of the
  // start are visited, each while it still exists.
  QList<TGO*> topLevel;
  for (TGO* object : Objects)
    if (object->TopLevel) topLevel.append(object);
  // The contains test compares addresses only, so an object freed by an earlier Changed is skipped
  // without being read.
  for (TGO* object : topLevel)
    if (Objects.contains(object)) object->Changed();
}

TGO_Connector* TGO_Manager::AddConnector(int kind, bool downward, TExtended x, TExtended y, TExtended width,
                                         TExtended height, bool topLevel, int pinCount, int ownerNumber) {
  auto* connector = new TGO_Connector(this);
  connector->TopLevel = topLevel;
  connector->Downward = downward;
  connector->X = x;
  connector->Y = y;
  connector->Width = width;
  connector->Height = height;
  connector->OwnerNumber = ownerNumber;
  connector->Kind = static_cast<std::uint8_t>(kind);
  // The range test uses the int, not the stored byte: a kind of -1 is stored as 255 and gets no
  // SetPinCount call.
  if (kind >= 0 && kind <= 16) connector->SetPinCount(TGO_Connector::PinCountForKind(kind, pinCount));
  connector->Changed();
  return connector;
}

TGO_Cable* TGO_Manager::AddCable(TGO_Connector* connector1, TGO_PinSet pinSet1, TGO_Connector* connector2,
                                 TGO_PinSet pinSet2, const QColor& color, bool topLevel, std::uint8_t style1,
                                 std::uint8_t style2) {
  auto* cable = new TGO_Cable(this);
  cable->Color = color;
  cable->TopLevel = topLevel;
  cable->Style1 = style1;
  cable->Style2 = style2;
  // Connect comes last, so the colour and the routing switches are set before the ends are joined.
  cable->Connect(connector1, pinSet1, connector2, pinSet2);
  return cable;
}

TGO_Entity* TGO_Manager::AddEntity(const TGO_EntityOptions& o) {
  TGO_Entity* entity = o.EntityClass == TGO_EntityOptions::Stopper ? new TGO_Stopper(this) : new TGO_Entity(this);
  entity->Identifier = o.Identifier;
  entity->TopLevel = o.TopLevel;
  entity->Downward = o.Downward;
  entity->X = o.X;
  entity->Y = o.Y;
  entity->Width = o.Width;
  entity->Height = o.Height;
  entity->ImageIndex = o.ImageIndex;
  entity->Text1 = o.Text1;
  entity->Text2 = o.Text2;
  entity->Text3 = o.Text3;
  entity->Text4 = o.Text4;
  entity->PinCount = o.PinCount;
  entity->OwnerNumber = o.OwnerNumber;
  entity->Visible = o.Visible;
  // Attached symbols can be added only after this call, since SetKind frees the children.
  entity->SetKind(o.Kind);
  entity->Text5 = o.Text5;
  entity->Text6 = o.Text6;
  entity->ValueA = o.ValueA;
  entity->ValueB = o.ValueB;
  entity->Text7 = o.Text7;
  entity->ImageOffsetX = o.ImageOffsetX;
  entity->ImageOffsetY = o.ImageOffsetY;
  entity->ImageWidth = o.ImageWidth;
  entity->ImageHeight = o.ImageHeight;
  entity->Changed();
  return entity;
}

TGO_Image* TGO_Manager::AddImage(const QString& resourceName, TExtended x, TExtended y, TExtended width,
                                 TExtended height, TField* field, bool downward, bool topLevel, const QImage* picture) {
  auto* image = new TGO_Image(this);
  image->TopLevel = topLevel;
  image->Downward = downward;
  image->X = x;
  image->Y = y;
  image->Width = width;
  image->Height = height;
  // With no resource name, field or picture there is no source to load from, and only the placed
  // frame is made.
  if (!resourceName.isEmpty() || field || picture) {
    image->ResourceName = resourceName;
    image->Field = field;
    image->Picture = picture;
    image->LoadPicture();
  }
  image->Changed();
  return image;
}

// Takes the oldest object with this identifier, whatever its class; an unknown identifier changes
// nothing.
void TGO_Manager::SelectByIdentifier(int identifier, bool selected) {
  TGO* found = nullptr;
  for (TGO* object : Objects)
    if (object->Identifier == identifier) {
      found = object;
      break;
    }
  if (!found) return;
  found->Silent = true;
  try {
    found->SetSelected(selected);
  } catch (...) {
    // Without this reset a throw from SetSelected would leave the object silent for good.
    found->Silent = false;
    throw;
  }
  found->Silent = false;
  if (!Painter) return;
  // The list follows the object's state after the call, not the argument, and gets no double
  // entry.
  if (found->Selected && !Painter->Selection.contains(found)) Painter->Selection.append(found);
  if (!found->Selected) Painter->Selection.removeAll(found);
}

// Objects of other classes with the same identifier are passed over, unlike in SelectByIdentifier.
TGO_Entity* TGO_Manager::FindEntity(int identifier) const {
  for (TGO* object : Objects)
    if (auto* entity = dynamic_cast<TGO_Entity*>(object); entity && entity->Identifier == identifier) return entity;
  return nullptr;
}

// Attached symbols are in Objects too, so asking for 19 gives the oldest comment box, whichever
// unit it belongs to.
TGO_Entity* TGO_Manager::FindEntityByKind(int kind) const {
  for (TGO* object : Objects)
    if (auto* entity = dynamic_cast<TGO_Entity*>(object); entity && entity->Kind == kind) return entity;
  return nullptr;
}
