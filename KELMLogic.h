#pragma once

// The Xiangqi rules module: the one header a host includes, and the module's table of contents.
// Every object runs inside the host's calls, on the calling thread; nothing here starts a thread,
// logs or throws for bad input.

// ---- The build
// KELM_API, the one export switch: only the classes and factories below leave the library.
#include "framework/KELMExport.h"
// KELMLOGIC_VERSION and its parts: the version a host was compiled against.
#include "framework/KELMVersion.h"

// ---- The host's contracts: its records and the base classes whose slots the module fills
// Gc_Game_User, the 76-byte user record the host hands over for each seat.
#include "framework/Gc_Game_User.h"
// Gc_Game_Score, the 816-byte settlement record of one user.
#include "framework/Gc_Game_Score.h"
// Gc_Game_StepResult: what applying a step did (continue, invalid, game over).
#include "framework/Gc_Game_StepResult.h"
// Gc_Game_Step and Gc_Game_Item, the bases of a step and of a piece item.
#include "framework/Gc_Game_Item.h"
#include "framework/Gc_Game_Step.h"
// Gc_Game_Ruler, the base of the rule settings, with the table's user list.
#include "framework/Gc_Game_Ruler.h"
// Gc_Game_Client and Gc_Game_Server, the bases of the client's and the server's game objects.
#include "framework/Gc_Game_Client.h"
#include "framework/Gc_Game_Server.h"
// Gc_Game_Initer, the base of the start position provider.
#include "framework/Gc_Game_Initer.h"

// ---- The vocabulary and the bytes
// The board, piece codes and kinds, ItemPosition, and the own view of each colour.
#include "board/Pieces.h"
// ReadLe16/ReadLe32 and their writers: every multi-byte field is little-endian and unaligned.
#include "board/ByteOrder.h"
// Every step's layout and StepSize, its length; the start and status package; the move record.
#include "board/StepFormats.h"
// The layout file map.kelm: its header and its 98-byte record.
#include "board/LayoutFile.h"
// KELMItem, a piece on a point, and the piece names.
#include "board/KELMItem.h"
// KELMStep, one step's bytes: made, measured, copied, packaged, shown as notation.
#include "board/KELMStep.h"

// ---- One table's game
// The terms a table plays under: modes, time ranges, allowances, move limits, stakes.
#include "game/Terms.h"
// KELMGame, one table's record and its state machine, kept by the client and by the server.
#include "game/KELMGame.h"

// ---- The host-facing objects
// KELMRuler, the rule settings and their 8-byte package.
#include "client/KELMRuler.h"
// KELMClient, which follows a table's game from the steps the server relays.
#include "client/KELMClient.h"
// KELMServer, the table's authority: colours, negotiation, clock, relay, late joiners, settlement.
#include "server/KELMServer.h"
// SaveTable, LoadTable and TableSnapshotSize: a whole server as bytes, to resume its table elsewhere.
#include "server/TableSnapshot.h"
// KELMIniter, the choice of the layout a game starts on.
#include "initer/KELMIniter.h"
// CreateRulerObject and CreateGameServerObject, the factories under plain C names.
#include "module/KELMFactories.h"
