// The floor of the start-up and memory figures: a bare SDL2 + OpenGL program with nothing of ours in it. It opens a
// 960 x 640 window with the game's pixel format, makes one 256 x 256 RGBA texture and draws one textured quad per
// frame, paced at 60 Hz by sleeping what is left of each 1/60 s. bench_startupBench starts it beside the game.
//
//   bench_floor <seconds> <fd>
//
// After the first frame is presented it writes the int64 0 to <fd>; after <seconds> of frames it writes its peak
// resident size (getrusage maxrss, KiB) and ends. Exit status 0 on success, 1 when SDL or GL could not start.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

bool Report(int fd, int64_t value) {
    return write(fd, &value, sizeof value) == sizeof value;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seconds> <fd>\n", argv[0]);
        return 1;
    }
    const double seconds = std::atof(argv[1]);
    const int fd = std::atoi(argv[2]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window *window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 640,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "floor: no GL window: %s\n", SDL_GetError());
        return 1;
    }

    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (size_t i = 0; i < 256 * 256; ++i) {
        pixels[i * 4 + 0] = uint8_t(i);
        pixels[i * 4 + 1] = uint8_t(i >> 8);
        pixels[i * 4 + 2] = uint8_t((i >> 4) ^ i);
        pixels[i * 4 + 3] = 255;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, 960, 640);

    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    bool running = true;
    for (long frame = 0; running; ++frame) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT)
                running = false;
        const float turn = float(frame % 240) / 240.0f;
        glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-0.5f + turn * 0.1f, -0.5f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(0.5f, -0.5f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(0.5f, 0.5f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(-0.5f, 0.5f);
        glEnd();
        SDL_GL_SwapWindow(window);
        if (frame == 0 && !Report(fd, 0))
            return 1;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (double(now - start) / double(frequency) >= seconds)
            break;
        const double left = 1.0 / 60.0 - double(now - frameStart) / double(frequency);
        if (left > 0.0)
            SDL_Delay(Uint32(left * 1000.0));
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const bool reported = Report(fd, usage.ru_maxrss);
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return reported ? 0 : 1;
}
