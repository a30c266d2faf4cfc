# Shared by the scripts in this folder; source it after cd to the checkout.

# Configures a build folder the first time only; later builds re-run CMake
# by themselves when a CMakeLists.txt changes.
configure_once() {  # $1: build folder; the rest: CMake options
    local folder=$1
    shift
    if [ ! -f "$folder/build.ninja" ]; then
        mkdir -p "$folder"
        cmake -S . -B "$folder" -G Ninja "$@" >"$folder/configure.log" 2>&1 ||
            { cat "$folder/configure.log"; return 1; }
    fi
}

# Installs what is missing and builds the programs into build/.
build_programs() {
    bash scripts/install-deps.sh
    configure_once build -DCMAKE_BUILD_TYPE=Release -DVANTORRA_TESTS=OFF
    cmake --build build
}

# Qt wants a private runtime folder; root shells often have none. This one
# is the user's own, kept from run to run as a session's would be.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=${TMPDIR:-/tmp}/vantorra-runtime-$(id -u)
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    if [ ! -O "$XDG_RUNTIME_DIR" ] || [ -L "$XDG_RUNTIME_DIR" ]; then
        echo "$XDG_RUNTIME_DIR belongs to someone else; set XDG_RUNTIME_DIR to a folder of your own" >&2
        exit 1
    fi
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
fi
