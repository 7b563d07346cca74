import { FloatingAgentsCanvas } from './backgrounds/FloatingAgentsCanvas';
import { SpaceCanvas } from './backgrounds/SpaceCanvas';
import { TodaysLearningPanel } from './list/TodaysLearningPanel';
import './home.css';

/** The screen at "/": the learning panel over the star field, with the mascots floating above. */
export default function HomePage() {
  return (
    <div className="home-container" data-screen="HomePage">
      <SpaceCanvas />
      <FloatingAgentsCanvas />
      <div className="home-content">
        <TodaysLearningPanel />
      </div>
    </div>
  );
}
