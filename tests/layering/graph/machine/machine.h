#pragma once
// The machine, which only the program links.
