// The one GL program of the viewer, built from a vertex-stage and a fragment-stage
// source file, with by-name uniform setters.
//
// Construction never fails: a file that cannot be read, a stage that does not
// compile and a program that does not link are reported on standard output and
// construction goes on, leaving programId naming the (possibly unusable) program.
// How the files are read is Shader::reading, set once by the shell: as designed
// (whole, through file streams), or as the author's viewer reads them (capped, and
// for a watching viewer never waiting on a pipe).
// Needs a current GL 3.3 core context with its entry points loaded (glad), or, in the
// web build (SECTORWALK_GLSL_ES), a WebGL 2 context, for which the sources are rewritten
// as glsl_es.h says.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <new>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <glad/gl.h>
#include <glm/mat4x4.hpp>

#ifdef SECTORWALK_GLSL_ES
#include "viewer/glsl_es.h"
#endif

class Shader {
public:
    unsigned int programId;  // GL name of the program object; never deleted

    // The longest shader source read, in bytes: real shaders are a few kilobytes.
    static constexpr std::size_t kMaxSourceBytes = std::size_t{4} * 1024 * 1024;

    // How the constructor reads the two files.
    enum class Reading {
        whole,        // through file streams, all of each file, as designed
        capped,       // a file past kMaxSourceBytes, or one there is no memory for, is a read failure
        cappedNoWait, // and a pipe (FIFO) too, as a file that cannot be read now: its open
                      // would wait for a writer, and the frame loop with it
    };
    static inline Reading reading = Reading::whole;  // set once by the shell, before the first Shader

    // Reads both files, compiles both stages and links them.
    // Prints "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " and the stream's description
    // once when either file fails to open or to be read, a directory for instance
    // (both stages then get empty text; read capped, the description names the file
    // and the reason, a file too long, memory short or a pipe among them), and a
    // report block per failed stage
    // ("VERTEX", "FRAGMENT") and for a failed link ("PROGRAM").
    Shader(const char* vertexPath, const char* fragmentPath)
    {
        std::string vertexCode;
        std::string fragmentCode;
        readSources(vertexPath, fragmentPath, vertexCode, fragmentCode);
        build(vertexCode, fragmentCode);
    }

    // A program from two texts already read (readSources), compiled and linked with
    // the same reports.
    Shader(const std::string& vertexCode, const std::string& fragmentCode) { build(vertexCode, fragmentCode); }

    // Both files' texts as the constructor reads them (Shader::reading), with the
    // same report when either cannot be read (both texts are then empty).
    static void readSources(const char* vertexPath, const char* fragmentPath, std::string& vertexCode,
                            std::string& fragmentCode)
    {
        if (reading != Reading::whole) {
            readCapped(vertexPath, fragmentPath, vertexCode, fragmentCode);
            return;
        }
        std::ifstream vShaderFile;
        std::ifstream fShaderFile;
        vShaderFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
        fShaderFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
        try {
            vShaderFile.open(vertexPath);
            fShaderFile.open(fragmentPath);
            std::stringstream vShaderStream;
            std::stringstream fShaderStream;
            // Copying through the stream buffers never raises at the end of a file
            // (an empty file is empty text), but a failed read does: the file buffer
            // throws the stream failure, with its reason, and the copy lets it through
            // (the string stream's own copy would swallow it and yield empty text).
            copyBuffer(vShaderFile, vShaderStream);
            copyBuffer(fShaderFile, fShaderStream);
            vShaderFile.close();
            fShaderFile.close();
            vertexCode = vShaderStream.str();
            fragmentCode = fShaderStream.str();
#ifdef SECTORWALK_GLSL_ES
            // The web build's context speaks GLSL ES 3.00; the files are written for GL 3.3 core.
            vertexCode = toGlslEs(vertexCode);
            fragmentCode = toGlslEs(fragmentCode);
#endif
        } catch (const std::ios_base::failure& e) {
            std::cout << "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " << e.what() << std::endl;
        }
    }

    // Compile both texts and link them into programId, reporting each failure.
    void build(const std::string& vertexCode, const std::string& fragmentCode)
    {
        const char* vShaderCode = vertexCode.c_str();
        const char* fShaderCode = fragmentCode.c_str();

        const unsigned int vertex = glCreateShader(GL_VERTEX_SHADER);
        glShaderSource(vertex, 1, &vShaderCode, nullptr);
        glCompileShader(vertex);
        checkCompileErrors(vertex, "VERTEX");

        const unsigned int fragment = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(fragment, 1, &fShaderCode, nullptr);
        glCompileShader(fragment);
        checkCompileErrors(fragment, "FRAGMENT");

        programId = glCreateProgram();
        glAttachShader(programId, vertex);
        glAttachShader(programId, fragment);
        glLinkProgram(programId);
        checkCompileErrors(programId, "PROGRAM");

        glDeleteShader(vertex);
        glDeleteShader(fragment);
    }

    // Both files as the author's viewer reads them, opened both before either is
    // read, as the stream reading does. The first failure is reported once, as a
    // stream failure is, and leaves both texts empty.
    static void readCapped(const char* vertexPath, const char* fragmentPath, std::string& vertexCode,
                           std::string& fragmentCode)
    {
        const int flags = O_RDONLY | O_CLOEXEC | (reading == Reading::cappedNoWait ? O_NONBLOCK : 0);
        const int vertex = ::open(vertexPath, flags);
        const int vertexError = errno;
        const int fragment = vertex >= 0 ? ::open(fragmentPath, flags) : -1;
        std::string problem;
        if (vertex < 0)
            problem = std::string(vertexPath) + ": " + std::strerror(vertexError);
        else if (fragment < 0)
            problem = std::string(fragmentPath) + ": " + std::strerror(errno);
        if (problem.empty())
            problem = readSource(vertex, vertexPath, vertexCode);
        if (problem.empty())
            problem = readSource(fragment, fragmentPath, fragmentCode);
        if (vertex >= 0)
            ::close(vertex);
        if (fragment >= 0)
            ::close(fragment);
        if (problem.empty()) {
#ifdef SECTORWALK_GLSL_ES
            vertexCode = toGlslEs(vertexCode);
            fragmentCode = toGlslEs(fragmentCode);
#endif
            return;
        }
        vertexCode.clear();
        fragmentCode.clear();
        std::cout << "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " << problem << std::endl;
    }

    // The whole of an open file into text, at most kMaxSourceBytes; empty when it
    // was read, else what kept it from being read.
    static std::string readSource(int fd, const char* path, std::string& text)
    {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && reading == Reading::cappedNoWait)
            return std::string(path) + ": a pipe (FIFO), which cannot be read now without waiting for a writer";
        constexpr std::size_t kPieceBytes = 64 * 1024;  // asked of the file at a time
        char piece[kPieceBytes];
        try {
            for (;;) {
                const ssize_t got = ::read(fd, piece, sizeof piece);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return std::string(path) + ": " + std::strerror(errno);
                if (got == 0)
                    return {};
                if (text.size() + static_cast<std::size_t>(got) > kMaxSourceBytes)
                    return std::string(path) + ": more than " + std::to_string(kMaxSourceBytes) +
                           " bytes, longer than any shader source";
                text.append(piece, static_cast<std::size_t>(got));
            }
        } catch (const std::bad_alloc&) {
            return std::string(path) + ": not enough memory to read it";
        }
    }

    // Copy the whole of from's buffer into to's; a read error raises std::ios_base::failure.
    static void copyBuffer(std::ifstream& from, std::stringstream& to)
    {
        std::copy(std::istreambuf_iterator<char>(from), std::istreambuf_iterator<char>(),
                  std::ostreambuf_iterator<char>(to));
    }

    // Make this program current.
    void use() { glUseProgram(programId); }

    // Whether the program linked (its GL_LINK_STATUS), so that a caller holding an
    // older program can keep it instead of one that cannot draw.
    bool linked() const
    {
        int success = 0;
        glGetProgramiv(programId, GL_LINK_STATUS, &success);
        return success != 0;
    }

    // Set an int uniform of the current program at the location of name in this one.
    void setInt(const std::string& name, int value) const
    {
        glUniform1i(glGetUniformLocation(programId, name.c_str()), value);
    }

    // Set a vec2 uniform, as setInt.
    void setVec2(const std::string& name, float x, float y) const
    {
        glUniform2f(glGetUniformLocation(programId, name.c_str()), x, y);
    }

    // Set a mat4 uniform (column-major, untransposed), as setInt.
    void setMat4(const std::string& name, const glm::mat4& mat) const
    {
        glUniformMatrix4fv(glGetUniformLocation(programId, name.c_str()), 1, GL_FALSE, &mat[0][0]);
    }

    // Print the info log of a failed compile (a shader) or link (label "PROGRAM").
    void checkCompileErrors(unsigned int object, std::string type)
    {
        constexpr int kLogSize = 1024;  // bytes, the terminating NUL included
        int success = 0;
        char infoLog[kLogSize];
        if (type != "PROGRAM") {
            glGetShaderiv(object, GL_COMPILE_STATUS, &success);
            if (!success) {
                glGetShaderInfoLog(object, kLogSize, nullptr, infoLog);
                std::cout << "ERROR::SHADER_COMPILATION_ERROR of type: " << type << "\n"
                          << infoLog << "\n -- --------------------------------------------------- -- "
                          << std::endl;
            }
        } else {
            glGetProgramiv(object, GL_LINK_STATUS, &success);
            if (!success) {
                glGetProgramInfoLog(object, kLogSize, nullptr, infoLog);
                std::cout << "ERROR::PROGRAM_LINKING_ERROR of type: " << type << "\n"
                          << infoLog << "\n -- --------------------------------------------------- -- "
                          << std::endl;
            }
        }
    }
};
