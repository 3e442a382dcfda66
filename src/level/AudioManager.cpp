/*
 * Plays a random shoot-down clip on request through a shared instance.
 */
#include "level/AudioManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"

void AudioManager::Start() {
    Instance = this;
    audioPlayer = GetComponent<engine::AudioSource>();
}

void AudioManager::OnDestroy() {
    // Clears the reference only when it still points here, leaving a newer manager registered.
    if (Instance.Get() == this) Instance.Reset();
}

void AudioManager::PlayEnemyShootDown() {
    if (!audioPlayer || enemyShootDown.empty()) return;
    audioPlayer->PlayOneShot(enemyShootDown[engine::Random::Range(0, static_cast<int>(enemyShootDown.size()))], 1.0f);
}
