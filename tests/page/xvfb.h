#pragma once
// A private X server for the tests that draw: Xvfb on a display number of its own choosing
// (-displayfd, so that parallel tests never race for a number), ended with the object.

#include <string>
#include <sys/types.h>

namespace murla::test {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    // Starts Xvfb and points DISPLAY at it. Empty on success, else why it could not start.
    std::string start();

private:
    pid_t pid_ = -1;
};

}  // namespace murla::test
