// The scene (scene.h): the window and Irrlicht's device, meshes from its
// geometry creator, unlit and coloured by their vertices, a ground texture
// made here, and the HUD drawn with its built-in font. Compiled as C++17.
#include "examples/game/scene.h"

#include <irrlicht.h>

#include <cstdlib>

namespace {

using irr::core::recti;
using irr::core::vector3df;
using irr::video::SColor;

constexpr int kGroundTiles = 16;
// Reaches 50 units each way from the centre, past the 40 that the default tuning lets the ship
// travel.
constexpr float kGroundSize = 100;
constexpr int kTextureSide = 64;

const SColor kSky(255, 70, 110, 160);
const SColor kHudBack(255, 16, 20, 28);
const SColor kHudText(255, 230, 230, 230);
const SColor kChatText(255, 255, 220, 60);

// The scene adds no lights, so with lighting on the vertex colours and the ground's texture would
// not show as given.
void Unlit(irr::scene::ISceneNode& node) {
  node.setMaterialFlag(irr::video::EMF_LIGHTING, false);
  node.setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
}

recti Rect(const HudRect& r) { return {r.left, r.top, r.right, r.bottom}; }

SColor Irr(const ShipRgb& c) {
  return {255, static_cast<irr::u32>(c.r), static_cast<irr::u32>(c.g), static_cast<irr::u32>(c.b)};
}

}  // namespace

// Open fills this in, and Draw, ShipOnScreen and Screenshot use the pointers unchecked, so they
// need an Open that returned true. Only device is a reference held here; the other objects belong
// to it and must not be dropped. shipColour starts at -1, which no ship colour equals, so the
// first Draw paints the ship.
struct GameScene::Parts {
  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  irr::scene::ISceneManager* scene = nullptr;
  irr::gui::IGUIFont* font = nullptr;
  irr::scene::IMeshSceneNode* ship = nullptr;
  irr::scene::ICameraSceneNode* camera = nullptr;
  int shipColour = -1;
  HudLayout hud;
  std::wstring chatLine;  // kept for its room: the HUD draws without allocating

  void BuildGround();
  void BuildShapes();
  void DrawHud(const GameWorld& world, const wchar_t* status);
};

GameScene::GameScene() : parts_(std::make_unique<Parts>()) {}

GameScene::~GameScene() {
  // Null when Open was not called or got no window. Dropping the device also frees the driver, the
  // scene and its nodes, so nothing may use them afterwards.
  if (parts_->device) {
    parts_->device->closeDevice();
    parts_->device->run();
    parts_->device->drop();
  }
}

bool GameScene::Open(const SceneOptions& options, irr::IEventReceiver& receiver,
                     std::string& error) {
  irr::SIrrlichtCreationParameters parameters;
  parameters.DriverType = irr::video::EDT_BURNINGSVIDEO;
  parameters.WindowSize = irr::core::dimension2du(static_cast<irr::u32>(options.width),
                                                  static_cast<irr::u32>(options.height));
  // Irrlicht keeps this pointer and calls it from run(), so the receiver must outlive the device.
  parameters.EventReceiver = &receiver;
  parameters.LoggingLevel = irr::ELL_WARNING;
  Parts& p = *parts_;
  p.device = irr::createDeviceEx(parameters);
  if (!p.device) {
    const char* display = std::getenv("DISPLAY");
    error = std::string("no window: Irrlicht could not open one (") +
            (display && *display ? std::string("DISPLAY is ") + display : "DISPLAY is not set") +
            ")";
    return false;
  }
  const std::wstring title(options.title.begin(), options.title.end());
  p.device->setWindowCaption(title.c_str());
  irr::core::array<irr::SJoystickInfo> joysticks;
  // Irrlicht sends no joystick events until this is called; the list it fills in is not needed
  // here.
  p.device->activateJoysticks(joysticks);
  p.driver = p.device->getVideoDriver();
  p.scene = p.device->getSceneManager();
  p.font = p.device->getGUIEnvironment()->getBuiltInFont();
  // The HUD is laid out from the size the driver reports, not the size asked for.
  const irr::core::dimension2du size = p.driver->getScreenSize();
  p.hud = GameHudLayout(static_cast<int>(size.Width), static_cast<int>(size.Height));
  p.chatLine.reserve(128);
  p.BuildGround();
  p.BuildShapes();
  return true;
}

bool GameScene::Run() { return parts_->device && parts_->device->run(); }

void GameScene::Parts::BuildGround() {
  irr::video::IImage* image = driver->createImage(
      irr::video::ECF_A8R8G8B8, irr::core::dimension2du(kTextureSide, kTextureSide));
  const int half = kTextureSide / 2;
  for (int y = 0; y < kTextureSide; ++y) {
    for (int x = 0; x < kTextureSide; ++x) {
      // Light where x and y fall in the same half: two light and two dark squares of 32 pixels,
      // which make a chequer when the texture repeats.
      const bool light = (x < half) == (y < half);
      image->setPixel(static_cast<irr::u32>(x), static_cast<irr::u32>(y),
                      light ? SColor(255, 120, 150, 110) : SColor(255, 80, 105, 75));
    }
  }
  irr::video::ITexture* texture = driver->addTexture("ground", image);
  // The driver keeps the texture; the image came from a create call, so this reference is ours to
  // drop.
  image->drop();
  const float tile = kGroundSize / kGroundTiles;
  // A hill height of 0 keeps the plane flat. The texture repeats 16 times over 16 tiles, once per
  // tile of 6.25 units, so each square is 3.125 units wide.
  irr::scene::IAnimatedMesh* plane = scene->addHillPlaneMesh(
      "ground", irr::core::dimension2df(tile, tile),
      irr::core::dimension2du(kGroundTiles, kGroundTiles), nullptr, 0,
      irr::core::dimension2df(0, 0), irr::core::dimension2df(kGroundTiles, kGroundTiles));
  irr::scene::IMeshSceneNode* ground = scene->addMeshSceneNode(plane->getMesh(0));
  Unlit(*ground);
  ground->setMaterialTexture(0, texture);
}

void GameScene::Parts::BuildShapes() {
  const irr::scene::IGeometryCreator* shapes = scene->getGeometryCreator();
  irr::scene::IMeshManipulator* paint = scene->getMeshManipulator();
  // The pillar at the centre, so that the camera's turn shows.
  irr::scene::IMesh* pillar = shapes->createCubeMesh(vector3df(3, 12, 3));
  paint->setVertexColors(pillar, SColor(255, 250, 250, 250));
  // A cube mesh is centred on its origin, so a height of 12 needs y = 6 to stand on the ground.
  Unlit(*scene->addMeshSceneNode(pillar, nullptr, -1, vector3df(0, 6, 0)));
  // The node holds its own reference to the mesh, so ours can go at once; the same holds for the
  // body and the nose.
  pillar->drop();
  // The ship: a body with a dark nose on the way it faces.
  irr::scene::IMesh* body = shapes->createCubeMesh(vector3df(4, 2, 6));
  // The body is 2 high, so y = 1 rests it on the ground; Draw adds the same 1 to the ship's
  // height.
  ship = scene->addMeshSceneNode(body, nullptr, -1, vector3df(0, 1, 0));
  Unlit(*ship);
  body->drop();
  irr::scene::IMesh* nose = shapes->createCubeMesh(vector3df(2, 1.5f, 2));
  paint->setVertexColors(nose, SColor(255, 30, 30, 30));
  // As a child of the ship the nose moves and turns with it. The body ends at z = 3 and the nose
  // spans 2.5 to 4.5, so the two overlap without a gap. Its separate mesh stays dark when Draw
  // repaints the body.
  Unlit(*scene->addMeshSceneNode(nose, ship, -1, vector3df(0, 0.5f, 3.5f)));
  nose->drop();
  // Only a starting place: each Draw sets the position and the target again.
  camera = scene->addCameraSceneNode(nullptr, vector3df(0, 30, -50), vector3df(0, 0, 0));
}

void GameScene::Draw(const GameWorld& world, const wchar_t* status) {
  Parts& p = *parts_;
  const ShipState& ship = world.Ship();
  p.ship->setPosition(vector3df(ship.x, 1 + ship.y, ship.z));
  p.ship->setRotation(vector3df(0, ship.heading, 0));
  // Painting rewrites every vertex of the body, so it is done only when the colour has changed.
  if (ship.colour != p.shipColour) {
    p.scene->getMeshManipulator()->setVertexColors(p.ship->getMesh(), Irr(ShipColour(ship.colour)));
    p.shipColour = ship.colour;
  }
  float x = 0, y = 0, z = 0;
  world.CameraPosition(x, y, z);
  p.camera->setPosition(vector3df(x, y, z));
  p.camera->setTarget(vector3df(0, 0, 0));

  p.driver->beginScene(true, true, kSky);
  // The HUD comes after the 3D scene so that it lies on top, and both must fall between beginScene
  // and endScene, which shows the finished frame.
  p.scene->drawAll();
  p.DrawHud(world, status);
  p.driver->endScene();
}

void GameScene::Parts::DrawHud(const GameWorld& world, const wchar_t* status) {
  driver->draw2DRectangle(kHudBack, Rect(hud.controls));
  driver->draw2DRectangle(kHudBack, Rect(hud.chat));
  const int right = hud.controls.right;
  font->draw(
      L"Move: W A S D or the arrows, the stick or the hat   Look: the mouse   Zoom: the wheel",
      recti(8, 3, right, 15), kHudText);
  font->draw(L"Colour: 1 2 3   Jump: Space   Chat: T, then Enter to send   Quit: Escape",
             recti(8, 16, right, 28), kHudText);
  font->draw(status, recti(8, hud.status.top + 2, right, hud.status.bottom), kHudText);
  // assign and push_back reuse the room reserved in Open, so a line allocates only when it
  // outgrows it.
  chatLine.assign(world.ChatOpen() ? L"say: " : L"chat: ");
  // The cast keeps bytes above 127 positive where char is signed: 0xE9 becomes 233, not a negative
  // value widened.
  for (const char c : world.ChatText()) chatLine.push_back(static_cast<unsigned char>(c));
  if (world.ChatOpen()) chatLine.push_back(L'_');
  font->draw(chatLine.c_str(), recti(8, hud.chat.top + 5, right, hud.chat.bottom), kChatText);
}

bool GameScene::ShipOnScreen(int& x, int& y) const {
  const Parts& p = *parts_;
  const irr::core::position2di at =
      p.scene->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(
          p.ship->getAbsolutePosition(), p.camera);
  // Irrlicht returns -10000 for both coordinates when the point is behind the camera; x and y are
  // then left as they were.
  if (at.X == -10000 && at.Y == -10000) return false;
  x = at.X;
  y = at.Y;
  return true;
}

bool GameScene::Screenshot(const std::string& path) const {
  const Parts& p = *parts_;
  // A new image that the caller owns, hence the drop below whether or not the write succeeds.
  irr::video::IImage* picture = p.driver->createScreenShot();
  if (!picture) return false;
  const bool written = p.driver->writeImageToFile(picture, path.c_str());
  picture->drop();
  return written;
}
