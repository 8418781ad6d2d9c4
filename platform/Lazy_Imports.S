// The functions the runner calls in the large system libraries, each a
// small entry point that loads its library at the first call.
//
// A program that links these libraries directly loads all of them, and the
// many more they need in turn, before main: most of a short run's start-up
// time and memory. Here each function the runner uses is an entry point of
// its own that jumps through a slot. A slot starts at a thunk that hands the
// function's number to the resolver (Lazy_Imports.cpp); the resolver opens
// the library, looks the function up and writes its address into the slot,
// so every later call costs one indirect jump. Arguments pass untouched:
// the thunk keeps every argument register and the caller's stack as they
// were, so any signature works, variadic ones included.
//
// Adding a function: one IMPORT line with its library's number (the table
// of libraries is in Lazy_Imports.cpp). A missing line shows as an
// undefined reference when linking.
        .set zr_lazy_count, 0

        .section .data.zr_lazy_slots, "aw"
        .p2align 3
        .globl zr_lazy_slots
        .hidden zr_lazy_slots
zr_lazy_slots:
        .section .data.rel.ro.zr_lazy_names, "aw"
        .p2align 3
        .globl zr_lazy_names
        .hidden zr_lazy_names
zr_lazy_names:
        .section .rodata.zr_lazy_libs, "a"
        .globl zr_lazy_libs
        .hidden zr_lazy_libs
zr_lazy_libs:

.macro IMPORT lib, name
        .text
        .p2align 4
        .globl \name
        .hidden \name
        .type \name, @function
\name:
        jmp *zr_lazy_slot_\name(%rip)
        .size \name, .-\name
zr_lazy_thunk_\name:
        pushq $zr_lazy_count
        jmp zr_lazy_common

        .section .data.zr_lazy_slots, "aw"
zr_lazy_slot_\name:
        .quad zr_lazy_thunk_\name
        .section .data.rel.ro.zr_lazy_names, "aw"
        .quad zr_lazy_name_\name
        .section .rodata.zr_lazy_libs, "a"
        .byte \lib
        .section .rodata.zr_lazy_strings, "aMS", @progbits, 1
zr_lazy_name_\name:
        .asciz "\name"
        .set zr_lazy_count, zr_lazy_count + 1
.endm

// Entered from a thunk with the function's number on the stack, above the
// caller's return address. Saves the argument registers (rax holds the
// number of vector registers a variadic call uses, r10 a static chain),
// resolves, restores them, drops the number and jumps to the function as
// if it had been called directly.
        .text
        .p2align 4
        .type zr_lazy_common, @function
zr_lazy_common:
        pushq %rbp
        movq %rsp, %rbp
        subq $192, %rsp
        andq $-16, %rsp
        movq %rdi, 0(%rsp)
        movq %rsi, 8(%rsp)
        movq %rdx, 16(%rsp)
        movq %rcx, 24(%rsp)
        movq %r8, 32(%rsp)
        movq %r9, 40(%rsp)
        movq %rax, 48(%rsp)
        movq %r10, 56(%rsp)
        movdqa %xmm0, 64(%rsp)
        movdqa %xmm1, 80(%rsp)
        movdqa %xmm2, 96(%rsp)
        movdqa %xmm3, 112(%rsp)
        movdqa %xmm4, 128(%rsp)
        movdqa %xmm5, 144(%rsp)
        movdqa %xmm6, 160(%rsp)
        movdqa %xmm7, 176(%rsp)
        movq 8(%rbp), %rdi
        call zr_lazy_resolve
        movq %rax, %r11
        movq 0(%rsp), %rdi
        movq 8(%rsp), %rsi
        movq 16(%rsp), %rdx
        movq 24(%rsp), %rcx
        movq 32(%rsp), %r8
        movq 40(%rsp), %r9
        movq 48(%rsp), %rax
        movq 56(%rsp), %r10
        movdqa 64(%rsp), %xmm0
        movdqa 80(%rsp), %xmm1
        movdqa 96(%rsp), %xmm2
        movdqa 112(%rsp), %xmm3
        movdqa 128(%rsp), %xmm4
        movdqa 144(%rsp), %xmm5
        movdqa 160(%rsp), %xmm6
        movdqa 176(%rsp), %xmm7
        movq %rbp, %rsp
        popq %rbp
        addq $8, %rsp
        jmp *%r11
        .size zr_lazy_common, .-zr_lazy_common

// SDL2 (libSDL2-2.0.so.0)
IMPORT 0, SDL_CaptureMouse
IMPORT 0, SDL_ClearQueuedAudio
IMPORT 0, SDL_CloseAudioDevice
IMPORT 0, SDL_ConvertSurfaceFormat
IMPORT 0, SDL_CreateRGBSurfaceWithFormatFrom
IMPORT 0, SDL_CreateShapedWindow
IMPORT 0, SDL_CreateSystemCursor
IMPORT 0, SDL_CreateWindow
IMPORT 0, SDL_Delay
IMPORT 0, SDL_DestroyWindow
IMPORT 0, SDL_FreeCursor
IMPORT 0, SDL_FreeSurface
IMPORT 0, SDL_GL_CreateContext
IMPORT 0, SDL_GL_DeleteContext
IMPORT 0, SDL_GL_GetCurrentContext
IMPORT 0, SDL_GL_GetCurrentWindow
IMPORT 0, SDL_GL_GetDrawableSize
IMPORT 0, SDL_GL_MakeCurrent
IMPORT 0, SDL_GL_SetAttribute
IMPORT 0, SDL_GL_SetSwapInterval
IMPORT 0, SDL_GL_SwapWindow
IMPORT 0, SDL_GameControllerAddMappingsFromRW
IMPORT 0, SDL_GameControllerClose
IMPORT 0, SDL_GameControllerGetAxis
IMPORT 0, SDL_GameControllerGetButton
IMPORT 0, SDL_GameControllerGetJoystick
IMPORT 0, SDL_GameControllerName
IMPORT 0, SDL_GameControllerOpen
IMPORT 0, SDL_GetClipboardText
IMPORT 0, SDL_GetCurrentDisplayMode
IMPORT 0, SDL_GetCurrentVideoDriver
IMPORT 0, SDL_GetDefaultCursor
IMPORT 0, SDL_GetDesktopDisplayMode
IMPORT 0, SDL_GetDisplayMode
IMPORT 0, SDL_GetError
IMPORT 0, SDL_GetGlobalMouseState
IMPORT 0, SDL_GetKeyFromScancode
IMPORT 0, SDL_GetKeyboardFocus
IMPORT 0, SDL_GetKeyboardState
IMPORT 0, SDL_GetModState
IMPORT 0, SDL_GetMouseFocus
IMPORT 0, SDL_GetMouseState
IMPORT 0, SDL_GetNumDisplayModes
IMPORT 0, SDL_GetPerformanceCounter
IMPORT 0, SDL_GetPerformanceFrequency
IMPORT 0, SDL_GetQueuedAudioSize
IMPORT 0, SDL_GetWindowBordersSize
IMPORT 0, SDL_GetWindowFlags
IMPORT 0, SDL_GetWindowFromID
IMPORT 0, SDL_GetWindowID
IMPORT 0, SDL_GetWindowOpacity
IMPORT 0, SDL_GetWindowPosition
IMPORT 0, SDL_GetWindowSize
IMPORT 0, SDL_GetWindowSurface
IMPORT 0, SDL_GetWindowTitle
IMPORT 0, SDL_GetWindowWMInfo
IMPORT 0, SDL_HasClipboardText
IMPORT 0, SDL_HideWindow
IMPORT 0, SDL_InitSubSystem
IMPORT 0, SDL_IsGameController
IMPORT 0, SDL_JoystickAttachVirtual
IMPORT 0, SDL_JoystickClose
IMPORT 0, SDL_JoystickDetachVirtual
IMPORT 0, SDL_JoystickGetAttached
IMPORT 0, SDL_JoystickGetAxis
IMPORT 0, SDL_JoystickGetButton
IMPORT 0, SDL_JoystickGetDeviceInstanceID
IMPORT 0, SDL_JoystickGetHat
IMPORT 0, SDL_JoystickInstanceID
IMPORT 0, SDL_JoystickName
IMPORT 0, SDL_JoystickNumAxes
IMPORT 0, SDL_JoystickNumButtons
IMPORT 0, SDL_JoystickNumHats
IMPORT 0, SDL_JoystickOpen
IMPORT 0, SDL_JoystickSetVirtualAxis
IMPORT 0, SDL_JoystickSetVirtualButton
IMPORT 0, SDL_JoystickUpdate
IMPORT 0, SDL_LockSurface
IMPORT 0, SDL_NumJoysticks
IMPORT 0, SDL_OpenAudioDevice
IMPORT 0, SDL_PauseAudioDevice
IMPORT 0, SDL_PollEvent
IMPORT 0, SDL_PumpEvents
IMPORT 0, SDL_PushEvent
IMPORT 0, SDL_QueueAudio
IMPORT 0, SDL_QuitSubSystem
IMPORT 0, SDL_RWFromConstMem
IMPORT 0, SDL_RWFromFile
IMPORT 0, SDL_RaiseWindow
IMPORT 0, SDL_SetClipboardText
IMPORT 0, SDL_SetCursor
IMPORT 0, SDL_SetHint
IMPORT 0, SDL_SetModState
IMPORT 0, SDL_SetWindowAlwaysOnTop
IMPORT 0, SDL_SetWindowBordered
IMPORT 0, SDL_SetWindowDisplayMode
IMPORT 0, SDL_SetWindowFullscreen
IMPORT 0, SDL_SetWindowMinimumSize
IMPORT 0, SDL_SetWindowModalFor
IMPORT 0, SDL_SetWindowOpacity
IMPORT 0, SDL_SetWindowPosition
IMPORT 0, SDL_SetWindowResizable
IMPORT 0, SDL_SetWindowShape
IMPORT 0, SDL_SetWindowSize
IMPORT 0, SDL_SetWindowTitle
IMPORT 0, SDL_ShowCursor
IMPORT 0, SDL_ShowSimpleMessageBox
IMPORT 0, SDL_ShowWindow
IMPORT 0, SDL_UnlockSurface
IMPORT 0, SDL_UpdateWindowSurface
IMPORT 0, SDL_UpperBlit
IMPORT 0, SDL_WarpMouseGlobal
IMPORT 0, SDL_WarpMouseInWindow
IMPORT 0, SDL_WasInit
IMPORT 0, SDL_free
IMPORT 0, SDL_pow
IMPORT 0, SDL_snprintf

// SDL2_image (libSDL2_image-2.0.so.0)
IMPORT 1, IMG_Load
IMPORT 1, IMG_LoadTyped_RW
IMPORT 1, IMG_SavePNG

// FreeType (libfreetype.so.6)
IMPORT 2, FT_Done_Face
IMPORT 2, FT_Get_Sfnt_Table
IMPORT 2, FT_GlyphSlot_Embolden
IMPORT 2, FT_GlyphSlot_Oblique
IMPORT 2, FT_Init_FreeType
IMPORT 2, FT_Load_Char
IMPORT 2, FT_New_Face
IMPORT 2, FT_Render_Glyph
IMPORT 2, FT_Set_Pixel_Sizes

// Fontconfig (libfontconfig.so.1)
IMPORT 3, FcConfigSubstitute
IMPORT 3, FcDefaultSubstitute
IMPORT 3, FcFontMatch
IMPORT 3, FcInit
IMPORT 3, FcPatternAddBool
IMPORT 3, FcPatternAddInteger
IMPORT 3, FcPatternAddString
IMPORT 3, FcPatternCreate
IMPORT 3, FcPatternDestroy
IMPORT 3, FcPatternGetInteger
IMPORT 3, FcPatternGetString

// SQLite (libsqlite3.so.0)
IMPORT 4, sqlite3_bind_blob
IMPORT 4, sqlite3_bind_int
IMPORT 4, sqlite3_bind_text
IMPORT 4, sqlite3_busy_timeout
IMPORT 4, sqlite3_close
IMPORT 4, sqlite3_column_blob
IMPORT 4, sqlite3_column_bytes
IMPORT 4, sqlite3_column_int
IMPORT 4, sqlite3_column_int64
IMPORT 4, sqlite3_exec
IMPORT 4, sqlite3_finalize
IMPORT 4, sqlite3_open_v2
IMPORT 4, sqlite3_prepare_v2
IMPORT 4, sqlite3_reset
IMPORT 4, sqlite3_step

// OpenAL (libopenal.so.1)
IMPORT 5, alAuxiliaryEffectSlotf
IMPORT 5, alAuxiliaryEffectSloti
IMPORT 5, alBufferData
IMPORT 5, alDeleteAuxiliaryEffectSlots
IMPORT 5, alDeleteBuffers
IMPORT 5, alDeleteEffects
IMPORT 5, alDeleteSources
IMPORT 5, alDistanceModel
IMPORT 5, alEffectf
IMPORT 5, alEffecti
IMPORT 5, alGenAuxiliaryEffectSlots
IMPORT 5, alGenBuffers
IMPORT 5, alGenEffects
IMPORT 5, alGenSources
IMPORT 5, alGetError
IMPORT 5, alGetSourcei
IMPORT 5, alListenerf
IMPORT 5, alSource3f
IMPORT 5, alSource3i
IMPORT 5, alSourcePausev
IMPORT 5, alSourcePlayv
IMPORT 5, alSourceQueueBuffers
IMPORT 5, alSourceStopv
IMPORT 5, alSourceUnqueueBuffers
IMPORT 5, alSourcef
IMPORT 5, alSourcefv
IMPORT 5, alSourcei
IMPORT 5, alcCloseDevice
IMPORT 5, alcCreateContext
IMPORT 5, alcDestroyContext
IMPORT 5, alcGetIntegerv
IMPORT 5, alcIsExtensionPresent
IMPORT 5, alcLoopbackOpenDeviceSOFT
IMPORT 5, alcMakeContextCurrent
IMPORT 5, alcOpenDevice
IMPORT 5, alcRenderSamplesSOFT
IMPORT 5, alcSetThreadContext

// libsndfile (libsndfile.so.1)
IMPORT 6, sf_close
IMPORT 6, sf_command
IMPORT 6, sf_format_check
IMPORT 6, sf_open
IMPORT 6, sf_open_virtual
IMPORT 6, sf_readf_float
IMPORT 6, sf_readf_short
IMPORT 6, sf_strerror
IMPORT 6, sf_writef_float
IMPORT 6, sf_writef_short

// FluidSynth (libfluidsynth.so.3)
IMPORT 7, delete_fluid_player
IMPORT 7, delete_fluid_settings
IMPORT 7, delete_fluid_synth
IMPORT 7, fluid_player_add_mem
IMPORT 7, fluid_player_get_status
IMPORT 7, fluid_player_get_total_ticks
IMPORT 7, fluid_player_play
IMPORT 7, fluid_player_set_loop
IMPORT 7, fluid_player_set_tempo
IMPORT 7, fluid_player_stop
IMPORT 7, fluid_set_log_function
IMPORT 7, fluid_settings_setint
IMPORT 7, fluid_settings_setnum
IMPORT 7, fluid_settings_setstr
IMPORT 7, fluid_synth_sfload
IMPORT 7, fluid_synth_system_reset
IMPORT 7, fluid_synth_write_float
IMPORT 7, new_fluid_player
IMPORT 7, new_fluid_settings
IMPORT 7, new_fluid_synth

// ENet (libenet.so.7)
IMPORT 8, enet_address_set_host
IMPORT 8, enet_address_set_host_ip
IMPORT 8, enet_deinitialize
IMPORT 8, enet_host_connect
IMPORT 8, enet_host_create
IMPORT 8, enet_host_destroy
IMPORT 8, enet_host_flush
IMPORT 8, enet_host_service
IMPORT 8, enet_initialize
IMPORT 8, enet_packet_create
IMPORT 8, enet_packet_destroy
IMPORT 8, enet_peer_disconnect_now
IMPORT 8, enet_peer_reset
IMPORT 8, enet_peer_send
IMPORT 8, enet_peer_timeout
IMPORT 8, enet_socket_bind
IMPORT 8, enet_socket_create
IMPORT 8, enet_socket_destroy
IMPORT 8, enet_socket_get_address
IMPORT 8, enet_socket_receive
IMPORT 8, enet_socket_send
IMPORT 8, enet_socket_set_option
IMPORT 8, enet_socket_wait

        .section .rodata.zr_lazy_libs, "a"
        .p2align 2
        .globl zr_lazy_count_value
        .hidden zr_lazy_count_value
zr_lazy_count_value:
        .long zr_lazy_count

        .section .note.GNU-stack, "", @progbits
