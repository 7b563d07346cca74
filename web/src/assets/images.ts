/** The application's images; the bundler gives each its hashed address under "/assets/". */
export { default as logoImage } from '../../assets/logo.png';
export { default as assistantAvatarImage } from '../../assets/assistant-avatar.png';
export { default as guideAgentImage } from '../../assets/guide-agent.png';
export { default as diveAgentImage } from '../../assets/dive-agent.png';
