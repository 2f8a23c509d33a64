/*
 * Defines the single player record that the shell's code shares.
 */
#include "shell/player_state.h"

PlayerState player;
