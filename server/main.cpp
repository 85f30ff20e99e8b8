// Zorbo2-Server: the rendezvous server program.
#include "server/server_loop.h"

int main(int argc, char** argv) { return serverMain(argc, argv); }
