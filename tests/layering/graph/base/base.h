#pragma once
// What every library of this small project may use.
